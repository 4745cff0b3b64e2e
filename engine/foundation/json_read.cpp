#include "foundation/json.h"

#include <charconv>
#include <cmath>
#include <deque>
#include <limits>

#include "foundation/errors.h"
#include "foundation/text.h"

// ---- Reading --------------------------------------------------------------

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text, JSON::Diversion* diversion = nullptr)
      : s_(text), diversion_(diversion) {}

  JSON document() {
    if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    skipSpace();
    JSON value = readValue(0);
    skipSpace();
    if (pos_ != s_.size()) fail("unexpected text after the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw FormatError("The data is not valid JSON: " + why + " at byte " + std::to_string(pos_));
  }

  void skipSpace() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        ++pos_;
      else
        break;
    }
  }

  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) == word) {
      pos_ += word.size();
      return true;
    }
    return false;
  }

  JSON readValue(int depth) {
    if (pos_ >= s_.size()) fail("unexpected end of data");
    char c = s_[pos_];
    switch (c) {
      case 'n':
        if (literal("null")) return JSON();
        break;
      case 't':
        if (literal("true")) return JSON(true);
        break;
      case 'f':
        if (literal("false")) return JSON(false);
        break;
      case '"':
        return JSON(readString());
      case '[':
        return readArray(depth + 1);
      case '{':
        return readObject(depth + 1);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return readNumber();
    }
    fail("unexpected character");
  }

  JSON readArray(int depth) {
    if (depth > JSON::maxDepth) fail("nesting too deep");
    ++pos_;
    JSON::Array items;
    skipSpace();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return JSON(std::move(items));
    }
    for (;;) {
      skipSpace();
      if (diversion_) {
        indexes_.push_back(std::to_string(items.size()));
        path_.push_back(indexes_.back());
      }
      items.push_back(readValue(depth));
      if (diversion_) {
        path_.pop_back();
        indexes_.pop_back();
      }
      skipSpace();
      if (pos_ >= s_.size()) fail("unterminated array");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == ']') {
        ++pos_;
        return JSON(std::move(items));
      }
      fail("expected , or ]");
    }
  }

  JSON readObject(int depth) {
    JSON::Object members;
    readMembers(depth, [&](std::string key) {
      if (!diversion_) {
        members.set(key, readValue(depth));
        return;
      }
      path_.push_back(key);
      if (pos_ < s_.size() && s_[pos_] == '{' && diversion_->wants(path_)) {
        readDiverted(depth + 1);
      } else {
        members.set(key, readValue(depth));
      }
      path_.pop_back();
    });
    return JSON(std::move(members));
  }

  // The members of a wanted object, each handed over as it is read; what
  // lies below them is parsed as usual.
  void readDiverted(int depth) {
    JSON::Diversion* diversion = diversion_;
    diversion_ = nullptr;  // nothing below a wanted object is diverted
    readMembers(depth, [&](std::string key) {
      JSON value = readValue(depth);
      diversion->member(path_, std::move(key), std::move(value));
    });
    diversion_ = diversion;
  }

  // Reads an object's members up to its closing brace; member(key) reads
  // each value.
  template <typename Member>
  void readMembers(int depth, const Member& member) {
    if (depth > JSON::maxDepth) fail("nesting too deep");
    ++pos_;
    skipSpace();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return;
    }
    for (;;) {
      skipSpace();
      if (pos_ >= s_.size() || s_[pos_] != '"') fail("expected a key");
      std::string key = readString();
      skipSpace();
      if (pos_ >= s_.size() || s_[pos_] != ':') fail("expected :");
      ++pos_;
      skipSpace();
      member(std::move(key));
      skipSpace();
      if (pos_ >= s_.size()) fail("unterminated object");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == '}') {
        ++pos_;
        return;
      }
      fail("expected , or }");
    }
  }

  unsigned hex4() {
    if (pos_ + 4 > s_.size()) fail("short \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= c - '0';
      else if (c >= 'a' && c <= 'f')
        v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v |= c - 'A' + 10;
      else
        fail("bad \\u escape");
    }
    return v;
  }

  static void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string readString() {
    ++pos_;  // opening quote
    std::string out;
    std::size_t runStart = pos_;
    for (;;) {
      if (pos_ >= s_.size()) fail("unterminated text");
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        out.append(s_.substr(runStart, pos_ - runStart));
        ++pos_;
        break;
      }
      if (c < 0x20) fail("control character in text");
      if (c != '\\') {
        ++pos_;
        continue;
      }
      out.append(s_.substr(runStart, pos_ - runStart));
      ++pos_;
      if (pos_ >= s_.size()) fail("unterminated escape");
      char e = s_[pos_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 6 > s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
              fail("lone surrogate");
            pos_ += 2;
            unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("lone surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            fail("lone surrogate");
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          fail("bad escape");
      }
      runStart = pos_;
    }
    if (!Text::isValidUtf8(out)) fail("text is not valid UTF-8");
    return out;
  }

  JSON readNumber() {
    const std::size_t start = pos_;
    bool negative = false;
    if (s_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    std::string digits;  // significant digits of integer and fraction parts
    long long exponent = 0;
    auto digit = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
    if (!digit()) fail("bad number");
    if (s_[pos_] == '0') {
      ++pos_;
      if (digit()) fail("leading zero in number");
    } else {
      while (digit()) digits += s_[pos_++];
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digit()) fail("bad fraction");
      while (digit()) {
        digits += s_[pos_++];
        --exponent;
      }
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      bool expNegative = false;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) expNegative = s_[pos_++] == '-';
      if (!digit()) fail("bad exponent");
      long long e = 0;
      while (digit()) {
        if (e < 100000000) e = e * 10 + (s_[pos_] - '0');
        ++pos_;
      }
      exponent += expNegative ? -e : e;
    }
    const std::string_view text = s_.substr(start, pos_ - start);
    // Whole numbers within 64 signed bits are ints, however they are written.
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return JSON(0);
    std::string significant = digits.substr(first);
    while (!significant.empty() && significant.back() == '0' && exponent < 0) {
      significant.pop_back();
      ++exponent;
    }
    if (exponent >= 0 && significant.size() + static_cast<std::size_t>(exponent) <= 19) {
      std::string whole = significant + std::string(static_cast<std::size_t>(exponent), '0');
      unsigned long long magnitude = 0;
      auto [p, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), magnitude);
      if (ec == std::errc() && p == whole.data() + whole.size()) {
        const unsigned long long limit =
            negative ? static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + 1
                     : static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
        if (magnitude <= limit) {
          if (negative) {
            return JSON(magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                           : -static_cast<std::int64_t>(magnitude));
          }
          return JSON(static_cast<std::int64_t>(magnitude));
        }
      }
    }
    double value = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (p != text.data() + text.size()) fail("bad number");
    if (ec == std::errc::result_out_of_range) {
      if (exponent < 0) return JSON(negative ? -0.0 : 0.0);  // underflow rounds to zero
      fail("number out of range");
    }
    if (ec != std::errc() || !std::isfinite(value)) fail("number out of range");
    return JSON(value);
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  JSON::Diversion* diversion_;
  // The keys from the root to the value being read, while diverting.
  std::vector<std::string_view> path_;
  std::deque<std::string> indexes_;  // stays in place as it grows
};

}  // namespace

JSON JSON::parse(std::string_view bytes) {
  return Reader(bytes).document();
}

JSON JSON::parse(std::string_view bytes, Diversion& diversion) {
  return Reader(bytes, &diversion).document();
}
