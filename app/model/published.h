// Published<Owner, T>: one value that a QObject publishes to its views,
// declared once as a member. It holds the value, is read as `member()`, emits
// its owner's NOTIFY signal when assigned (as its Announce says), and is a
// part of the owner's content (PublishedContent): the owner announces its
// content as a whole, once a batch of assignments is over and only when some
// part differs from what it announced last. Only the owner assigns it. The
// content's other parts are the owner's unpublished values that the views see
// through derived members (ContentValue), and what is worked out from the
// owner's state (PublishedContent::Derived).
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// How a published value announces an assignment.
enum class Announce {
  // Its signal on every assignment, equal value or not.
  always,
  // Its signal only when the new value differs.
  onChange,
  // Its signal on every assignment, but the value itself is not content:
  // the clock, whose content is what is worked out from it.
  clock,
};

// The parts an owner publishes, as one content: which part was assigned
// since the last announcement, and whether any differs from what was
// announced then.
class PublishedContent {
 public:
  // One part of the content.
  class Part {
   public:
    explicit Part(PublishedContent& content) : content_(content) { content.parts_.push_back(this); }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;
    virtual ~Part() = default;
    // The part differs from what was announced last.
    virtual bool differs() const = 0;
    // What the part holds now is what was announced.
    virtual void settle() = 0;

   protected:
    // Announces the content now, or at the end of the open batch.
    void assigned() { content_.assigned(); }

   private:
    PublishedContent& content_;
  };

  // A part worked out from the owner's state on every comparison.
  template <typename T>
  class Derived : public Part {
   public:
    Derived(PublishedContent& content, std::function<T()> compute)
        : Part(content), compute_(std::move(compute)) {}
    bool differs() const override { return !(compute_() == announced_); }
    void settle() override { announced_ = compute_(); }

   private:
    std::function<T()> compute_;
    T announced_{};
  };

  // `announce` runs whenever the content differs from the last announced.
  explicit PublishedContent(std::function<void()> announce) : announce_(std::move(announce)) {}
  PublishedContent(const PublishedContent&) = delete;
  PublishedContent& operator=(const PublishedContent&) = delete;

  // Takes what every part holds now as announced, announcing nothing.
  void settle() {
    for (Part* part : parts_) part->settle();
  }

  // Holds announcements back while it lives: a refresh or an action's
  // outcome announces its content once, at the end.
  class Batch {
   public:
    explicit Batch(PublishedContent& content) : content_(content) { ++content_.batchDepth_; }
    ~Batch() {
      if (--content_.batchDepth_ == 0 && content_.dirty_) content_.announce();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    PublishedContent& content_;
  };

 private:
  void assigned() {
    dirty_ = true;
    if (batchDepth_ == 0) announce();
  }
  void announce() {
    dirty_ = false;
    bool differs = false;
    for (const Part* part : parts_) differs = differs || part->differs();
    if (!differs) return;
    settle();
    announce_();
  }

  std::function<void()> announce_;
  std::vector<Part*> parts_;
  int batchDepth_ = 0;
  bool dirty_ = false;
};

// A value of the owner's content without a signal of its own: the views see
// it only through what the owner works out from it.
template <typename T>
class ContentValue : public PublishedContent::Part {
 public:
  explicit ContentValue(PublishedContent& content) : Part(content) {}
  const T& operator()() const { return value_; }
  void set(const T& value) {
    store(value);
    assigned();
  }
  bool differs() const override { return !(value_ == announced_); }
  void settle() override { announced_ = value_; }

 protected:
  void store(const T& value) { value_ = value; }

 private:
  T value_{};
  T announced_{};
};

// One published value of `Owner`, announced by the signal `changed` as
// `announce` says.
template <typename Owner, typename T, Announce announce = Announce::always>
class Published : private ContentValue<T> {
 public:
  using Signal = void (Owner::*)();
  Published(Owner* owner, PublishedContent& content, Signal changed)
      : ContentValue<T>(content), owner_(owner), changed_(changed) {}

  using ContentValue<T>::operator();
  bool differs() const override {
    return announce != Announce::clock && ContentValue<T>::differs();
  }

 private:
  friend Owner;
  // The signal comes first, then the content's announcement.
  void set(const T& value) {
    if (announce == Announce::onChange && (*this)() == value) return;
    this->store(value);
    emit(owner_->*changed_)();
    this->assigned();
  }

  Owner* owner_;
  Signal changed_;
};

// What QML reads of an optional value: the value, or undefined when absent.
template <typename T>
QVariant qmlValue(const std::optional<T>& value) {
  return value ? QVariant::fromValue(*value) : QVariant();
}

// What QML hands back for an optional value: absent for undefined, null or
// a value that is no T.
template <typename T>
std::optional<T> fromQml(const QVariant& value) {
  if (!value.isValid() || value.isNull() || !value.canConvert<T>()) return std::nullopt;
  return value.value<T>();
}

// What QML reads of a list of rule values: each as the gadget made from it.
template <typename Gadget, typename Rule>
QList<Gadget> qmlGadgets(const QList<Rule>& rules) {
  QList<Gadget> list;
  for (const Rule& rule : rules) list.append(Gadget(rule));
  return list;
}
