/*
 * Expands "%ld" and "%%", copies text and lists a format's conversions. The formatter and the
 * copier send their characters through one bounded writer, which cuts the text at the capacity and
 * ends it with a NUL. The lister steps through a format by the formatter's rules, so its list
 * matches the arguments the formatter would take.
 */
#include "refhost/format_text.h"

#include <charconv>

namespace refhost {
namespace {

// Appends to a buffer, silently dropping what no longer fits before the NUL.
class BoundedWriter {
 public:
  // Capacity must be at least 1, because finish() writes a NUL even when nothing was put; the
  // callers turn zero away first.
  BoundedWriter(char *buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void put(char c) {
    // With capacity 4, characters land at 0, 1 and 2, and index 3 stays free for the NUL.
    if (written_ + 1 < capacity_) buffer_[written_++] = c;
  }
  void put(std::string_view text) {
    for (const char c : text) put(c);
  }
  std::int32_t finish() {
    buffer_[written_] = '\0';
    // Only an unbounded write can exceed INT32_MAX; report it saturated.
    return written_ > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX
                                                          : static_cast<std::int32_t>(written_);
  }

 private:
  char *buffer_;
  std::size_t capacity_;
  std::size_t written_ = 0;
};

}  // namespace

std::int32_t formatTextV(char *buffer, std::size_t capacity, const char *format, va_list args) {
  if (buffer == nullptr || capacity == 0) return 0;
  BoundedWriter out(buffer, capacity);
  if (format == nullptr) return out.finish();
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.put(*p);
      continue;
    }
    if (p[1] == '%') {
      out.put('%');
      // Steps over the second "%"; otherwise "%%ld" would go on to consume an argument.
      ++p;
    } else if (p[1] == 'l' && p[2] == 'd') {
      // Variadic int32_t arguments arrive promoted to int.
      const auto value = static_cast<std::int32_t>(va_arg(args, int));
      // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of
      // room.
      char digits[16] = {};
      const auto result = std::to_chars(digits, digits + sizeof(digits), value);
      out.put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
      p += 2;
    } else {
      out.put('%');  // any other conversion stands as written
    }
  }
  return out.finish();
}

char *copyTextBounded(char *dst, std::size_t capacity, const char *src) {
  if (dst == nullptr || capacity == 0) return dst;
  BoundedWriter out(dst, capacity);
  if (src != nullptr) {
    for (const char *p = src; *p != '\0'; ++p) out.put(*p);
  }
  out.finish();
  return dst;
}

std::vector<std::string> formatConversions(std::string_view format) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    const std::string_view rest = format.substr(i + 1);
    if (rest.starts_with('%')) {
      ++i;
    } else if (rest.starts_with("ld")) {
      out.emplace_back("ld");
      i += 2;
    } else {
      // Only the "%" is passed here, so the next character is scanned again as plain text.
      out.emplace_back(rest.substr(0, 1));
    }
  }
  return out;
}

}  // namespace refhost
