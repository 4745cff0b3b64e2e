// The engine's document value: exactly one of bool, int (64-bit), double,
// string, array, object or null, with its two text forms.
//
// Reading: only true/false are bools; a number whose value is a whole number
// within 64 signed bits is an int (3, 3.0 and 3e0 alike), any other number a
// double; non-finite numbers, invalid UTF-8 and nesting deeper than
// JSON::maxDepth are refused with FormatError.
// Writing: keys in code-point order, "/" never escaped, doubles in their
// shortest round-trip form (a whole double has no fraction, so it reads back
// as an int), ill-formed UTF-8 in a text or key replaced by U+FFFD, so the
// output is always valid UTF-8. line() never fails (a non-finite double makes the whole text
// "null"); pretty() throws FormatError for a non-finite double.
// Texts and keys compare by canonical equivalence.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class JSON;

// Object members keyed by text; lookups find a key by canonical equivalence.
class JSONObject {
 public:
  using Map = std::map<std::string, JSON, std::less<>>;

  JSONObject() = default;
  JSONObject(std::initializer_list<std::pair<const std::string, JSON>> members);

  const JSON* find(std::string_view key) const;
  JSON* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The value under the key (canonical match), inserted as null when missing.
  JSON& operator[](std::string_view key);
  // Stores the value, replacing a canonically equal key's value.
  void set(std::string_view key, JSON value);
  bool erase(std::string_view key);

  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  Map::const_iterator begin() const { return members_.begin(); }
  Map::const_iterator end() const { return members_.end(); }

  bool operator==(const JSONObject& other) const;

 private:
  const std::string* canonicalKey(std::string_view key) const;
  Map members_;
  // NFC form of every non-ASCII key to the key as stored.
  std::map<std::string, std::string, std::less<>> nfcIndex_;
};

class JSON {
 public:
  using Array = std::vector<JSON>;
  using Object = JSONObject;
  enum class Kind { Bool, Int, Double, String, Array, Object, Null };

  static constexpr int maxDepth = 256;

  JSON() : value_(nullptr) {}
  JSON(std::nullptr_t) : value_(nullptr) {}
  JSON(bool b) : value_(b) {}
  JSON(int i) : value_(static_cast<std::int64_t>(i)) {}
  JSON(long i) : value_(static_cast<std::int64_t>(i)) {}
  JSON(long long i) : value_(static_cast<std::int64_t>(i)) {}
  JSON(unsigned i) : value_(static_cast<std::int64_t>(i)) {}
  JSON(unsigned long i) : value_(static_cast<std::int64_t>(i)) {}
  JSON(unsigned long long i) : value_(static_cast<std::int64_t>(i)) {}
  JSON(double d) : value_(d) {}
  JSON(const char* s) : value_(std::string(s)) {}
  JSON(std::string s) : value_(std::move(s)) {}
  JSON(std::string_view s) : value_(std::string(s)) {}
  JSON(Array a) : value_(std::move(a)) {}
  JSON(Object o) : value_(std::move(o)) {}

  static JSON array(std::initializer_list<JSON> items = {}) { return JSON(Array(items)); }
  static JSON object(std::initializer_list<std::pair<const std::string, JSON>> m) {
    return JSON(Object(m));
  }

  // Parses a whole document (one value of any case); throws FormatError.
  static JSON parse(std::string_view bytes);

  // Takes the members of a large object apart as they are read, so that no
  // tree of the whole document is built: an object value whose path of keys
  // from the root (array items count as their index) is one the Diversion
  // wants is read member by member into it and left out of its parent. The
  // parse is otherwise the one above: the same refusals, the same depth.
  class Diversion {
   public:
    virtual ~Diversion() = default;
    // Whether the object value at path goes to member() instead.
    virtual bool wants(const std::vector<std::string_view>& path) = 0;
    // One member of a wanted object, in the document's order; a key met twice
    // comes twice.
    virtual void member(const std::vector<std::string_view>& path, std::string key, JSON value) = 0;
  };
  static JSON parse(std::string_view bytes, Diversion& diversion);

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isInt() const { return kind() == Kind::Int; }
  bool isDouble() const { return kind() == Kind::Double; }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isObject() const { return kind() == Kind::Object; }

  // The payload when the value is of that case, else absent.
  const bool* boolValue() const { return std::get_if<bool>(&value_); }
  const std::int64_t* intValue() const { return std::get_if<std::int64_t>(&value_); }
  const double* doubleValue() const { return std::get_if<double>(&value_); }
  const std::string* string() const { return std::get_if<std::string>(&value_); }
  const Array* arrayValue() const { return std::get_if<Array>(&value_); }
  Array* arrayValue() { return std::get_if<Array>(&value_); }
  const Object* object() const { return std::get_if<Object>(&value_); }
  Object* object() { return std::get_if<Object>(&value_); }
  // An int or a double as a double (readers accept an int wherever a
  // floating-point number is expected).
  std::optional<double> number() const;

  // The value under key when this is an object holding it, else absent.
  const JSON* get(std::string_view key) const;
  JSON* get(std::string_view key);
  // The text under key, or absent when missing or not a text.
  const std::string* getString(std::string_view key) const;
  // Object building: turns null into an empty object first.
  JSON& operator[](std::string_view key);
  void set(std::string_view key, JSON value);
  bool erase(std::string_view key);
  void push(JSON value);  // turns null into an empty array first

  bool isTruthy() const;
  bool operator==(const JSON& other) const;

  std::string line() const;
  std::string pretty() const;

  // Where pretty text goes as it is made: spill(text) may take the text made
  // so far (and clear it). It is called between values.
  using Spill = std::function<void(std::string& text)>;
  // pretty() with some values written by the caller: before each value,
  // write(out, value, level, spill) may append the text of the value itself
  // (as pretty() would at nesting level; spill between its parts) and return
  // true. For documents whose large parts are held in another form. Returns
  // the text that spill left.
  using PrettyPart =
      std::function<bool(std::string& out, const JSON& value, int level, const Spill& spill)>;
  std::string pretty(const PrettyPart& write, const Spill& spill = {}) const;
  // Appends the pretty text of this value as it stands at nesting level of
  // a document, without the final newline; FormatError as pretty().
  void appendPretty(std::string& out, int level) const;
  // Appends a text as a JSON string, exactly as the writers above do.
  static void appendText(std::string& out, std::string_view text);

 private:
  std::variant<bool, std::int64_t, double, std::string, Array, Object, std::nullptr_t> value_;
};
