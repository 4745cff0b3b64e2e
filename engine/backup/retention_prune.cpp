// The prune plan, its confirmation token, and the prune that carries out a
// confirmed plan.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "backup/retention.h"
#include "backup/retention_library.h"
#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/library_folder.h"
#include "foundation/sha256_hex.h"
#include "foundation/text.h"

namespace Retention {
namespace {

struct Plan {
  std::int64_t keep = 0;
  bool anyPoint = false;
  std::vector<std::string> remove;  // in id order
  // remove in the order the prune hides the points (see hidingOrder).
  std::vector<std::string> hide;
  std::int64_t freed = 0;
  std::vector<std::string> kept;  // sorted
  // "CURRENT.json" uses other entries than the current point's manifest.
  bool currentDisagrees = false;
};

constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);

// Which points store each entry: the first point storing it, and the further
// points storing a canonically equal entry.
class Storers {
 public:
  explicit Storers(const Library& library) : first_(library.entryCount, none) {
    const auto& points = library.points;
    for (std::uint32_t p = 0; p < points.size(); ++p)
      for (const auto& [entry, size] : points[p].stored) {
        if (first_[entry] == none || first_[entry] == p)
          first_[entry] = p;
        else
          also_.emplace_back(entry, p);
      }
    std::sort(also_.begin(), also_.end());
  }

  // Calls each(p) for every point that stores entry.
  template <typename Each>
  void forEach(std::uint32_t entry, const Each& each) const {
    if (first_[entry] == none) return;
    each(first_[entry]);
    auto range =
        std::equal_range(also_.begin(), also_.end(), std::make_pair(entry, std::uint32_t{0}),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) each(it->second);
  }

 private:
  std::vector<std::uint32_t> first_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> also_;
};

// The points that stay: the kept ones, those without a manifest, and every
// point that stores something a staying point uses, until nothing changes.
std::vector<bool> stayingPoints(const Library& library, const Storers& storers,
                                const std::vector<bool>& kept) {
  const auto& points = library.points;
  std::vector<bool> staying(points.size());
  std::vector<std::uint32_t> pending;
  auto stay = [&](std::uint32_t p) {
    if (staying[p]) return;
    staying[p] = true;
    pending.push_back(p);
  };
  // Every point that stores what entries uses stays.
  auto protect = [&](const std::vector<std::uint32_t>& entries) {
    for (std::uint32_t entry : entries) storers.forEach(entry, stay);
  };
  for (std::uint32_t p = 0; p < points.size(); ++p)
    if (kept[p] || !points[p].hasManifest) stay(p);
  if (library.currentUses) protect(*library.currentUses);
  while (!pending.empty()) {
    const std::uint32_t p = pending.back();
    pending.pop_back();
    protect(points[p].uses);
  }
  return staying;
}

// The points that go, in the order they leave the list of points: a point
// only once no point still listed uses what it stores, so that a prune
// stopped between two of them leaves every listed point whole (points that
// stay never use what goes). Among those free to go, the oldest first; where
// points use each other in a circle (a library put together by hand), the
// oldest of those left.
std::vector<std::uint32_t> hidingOrder(const Library& library, const Storers& storers,
                                       const std::vector<bool>& staying) {
  const auto& points = library.points;
  // For each point that goes, the other points that go and store what it
  // uses; for each, how many points that go use what it stores.
  std::vector<std::vector<std::uint32_t>> usesOf(points.size());
  std::vector<std::size_t> usedBy(points.size(), 0);
  std::vector<std::uint32_t> going;
  for (std::uint32_t p = 0; p < points.size(); ++p) {
    if (staying[p]) continue;
    going.push_back(p);
    auto& used = usesOf[p];
    for (std::uint32_t entry : points[p].uses)
      storers.forEach(entry, [&](std::uint32_t q) {
        if (q != p && !staying[q]) used.push_back(q);
      });
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (std::uint32_t q : used) ++usedBy[q];
  }
  std::vector<std::uint32_t> order;
  std::vector<bool> hidden(points.size(), false);
  while (order.size() < going.size()) {
    std::uint32_t next = none;
    for (std::uint32_t p : going)
      if (!hidden[p] && usedBy[p] == 0) {
        next = p;
        break;
      }
    if (next == none)
      for (std::uint32_t p : going)
        if (!hidden[p]) {
          next = p;
          break;
        }
    hidden[next] = true;
    order.push_back(next);
    for (std::uint32_t q : usesOf[next]) --usedBy[q];
  }
  return order;
}

Plan makePlan(const std::string& mount, std::optional<std::int64_t> keep) {
  if (!keep || *keep < 1) throw EngineError("Keep at least 1 recovery point");
  Plan plan;
  plan.keep = *keep;
  const Library library = readLibrary(Drives::libraryPath(mount));
  const auto& points = library.points;
  if (points.empty()) return plan;
  plan.anyPoint = true;

  std::vector<bool> kept(points.size(), false);
  const std::size_t newest =
      static_cast<std::uint64_t>(plan.keep) >= points.size() ? 0 : points.size() - plan.keep;
  for (std::size_t p = newest; p < points.size(); ++p) {
    kept[p] = true;
    plan.kept.push_back(points[p].id);
  }
  const std::string* current = library.current.string();
  if (current && !current->empty()) {
    auto found = findPoint(library, *current);
    if (!found) throw EngineError("A recent recovery point has no manifest; nothing was planned");
    if (!kept[*found]) {
      kept[*found] = true;
      plan.kept.push_back(points[*found].id);
    }
  }
  if (current && !current->empty())
    plan.currentDisagrees =
        library.currentUses && *library.currentUses != points[*findPoint(library, *current)].uses;
  for (std::size_t p = 0; p < points.size(); ++p)
    if (kept[p] && !points[p].hasManifest)
      throw EngineError("A recent recovery point has no manifest; nothing was planned");
  Text::sort(plan.kept);

  const Storers storers(library);
  const std::vector<bool> staying = stayingPoints(library, storers, kept);
  for (std::size_t p = 0; p < points.size(); ++p)
    if (!staying[p]) {
      plan.remove.push_back(points[p].id);
      plan.freed += points[p].storedSize;
    }
  for (std::uint32_t p : hidingOrder(library, storers, staying)) plan.hide.push_back(points[p].id);
  return plan;
}

constexpr const char* dryRun = "Dry run: nothing was changed";
constexpr const char* disagreement =
    ". CURRENT.json and the current point's manifest disagree; everything either uses is kept";

// The plan's texts as an answer array.
JSON texts(const std::vector<std::string>& list) {
  JSON array = JSON::array();
  for (const auto& text : list) array.push(text);
  return array;
}

// The next scalar of UTF-8 text at i; an invalid byte reads as U+FFFD.
char32_t nextScalar(const std::string& text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 1) return text[i++] & 0x7F;
  char32_t scalar = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  bool valid = length != 0 && i + length <= text.size();
  for (std::size_t k = 1; valid && k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80)
      valid = false;
    else
      scalar = (scalar << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (valid &&
      (scalar < smallest[length] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)))
    valid = false;
  if (!valid) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return scalar;
}

void appendUnit(std::string& out, char16_t unit) {
  switch (unit) {
    case 8:
      out += "\\b";
      return;
    case 9:
      out += "\\t";
      return;
    case 10:
      out += "\\n";
      return;
    case 12:
      out += "\\f";
      return;
    case 13:
      out += "\\r";
      return;
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  if (unit >= 32 && unit <= 126) {
    out += static_cast<char>(unit);
    return;
  }
  char escaped[7];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
  out += escaped;
}

}  // namespace

std::string quotedText(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char32_t scalar = nextScalar(text, i);
    if (scalar > 0xFFFF) {
      const char32_t offset = scalar - 0x10000;
      appendUnit(out, static_cast<char16_t>(0xD800 + (offset >> 10)));
      appendUnit(out, static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    } else {
      appendUnit(out, static_cast<char16_t>(scalar));
    }
  }
  return out + "\"";
}

std::string planText(const std::string& mount, std::int64_t keep,
                     const std::vector<std::string>& remove) {
  std::string text = "[" + quotedText(mount) + ", " + std::to_string(keep) + ", [";
  for (std::size_t i = 0; i < remove.size(); ++i) {
    if (i > 0) text += ", ";
    text += quotedText(remove[i]);
  }
  return text + "]]";
}

std::string token(const std::string& mount, std::int64_t keep,
                  const std::vector<std::string>& remove) {
  return SHA256Hex::of(planText(mount, keep, remove)).substr(0, 16);
}

JSON plan(const std::string& mount, std::optional<std::int64_t> keep) {
  const Plan p = makePlan(mount, keep);
  if (!p.anyPoint)
    return JSON::object(
        {{"remove", JSON::array()}, {"freed", 0}, {"token", nullptr}, {"keep", p.keep}});
  return JSON::object(
      {{"keep", p.keep},
       {"remove", texts(p.remove)},
       {"freed", p.freed},
       {"token", p.remove.empty() ? JSON() : JSON(token(mount, p.keep, p.remove))},
       {"kept", texts(p.kept)},
       {"note", p.currentDisagrees ? std::string(dryRun) + disagreement : std::string(dryRun)}});
}

JSON prune(const std::string& mount, std::optional<std::int64_t> keep,
           const std::optional<std::string>& confirmation,
           const std::function<void(const std::string&)>& report) {
  const std::string library = Drives::libraryPath(mount);
  // What an earlier prune stopped removing is no point any more.
  removeLeftovers(library, removingPrefix);
  const Plan p = makePlan(mount, keep);
  if (p.remove.empty()) return JSON::object({{"removed", JSON::array()}, {"freed", 0}});
  if (!confirmation || confirmation->empty() ||
      !Text::equal(*confirmation, token(mount, p.keep, p.remove)))
    throw EngineError("The plan changed or was not confirmed; run plan-prune again and confirm it");

  // Every planned point leaves the list before any is deleted: a prune
  // stopped part way never leaves a listed point whose files lived in a
  // point already deleted, and the next prune or run removes what it hid.
  hidePoints(library, p.hide);
  JSON removed = JSON::array();
  for (const auto& id : p.remove) {
    report("Removing recovery point " + id);
    removeHiddenPoint(library, id);
    removed.push(id);
  }
  LibraryFolder::open(library).syncFileSystem();
  return JSON::object({{"removed", std::move(removed)},
                       {"freed", p.freed},
                       {"note", "History pointers to removed points are kept as a record"}});
}

}  // namespace Retention
