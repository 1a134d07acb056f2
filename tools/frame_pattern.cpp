/*
 * Splits a file name pattern once, in the constructor, into a prefix, a field width and a suffix,
 * so that path only has to join them around a number. For example, 'frame.####.png' becomes
 * 'frame.', 4 and '.png', and frame 7 gives 'frame.0007.png'. Names made by literal skip the
 * parsing and come back unchanged for every frame.
 */
#include "tools/frame_pattern.h"

#include <cctype>

#include "tools/tool_error.h"

namespace fwtool {
namespace {

[[noreturn]] void refuse(const std::string &option, const std::string &text,
                         const std::string &why) {
  throw Failure(kExitUsage,
                option + " '" + text + "': " + why + "; use one frame field, '####' or '%04d'");
}

}  // namespace

FramePattern::FramePattern(std::string text, const std::string &optionName)
    : text_(std::move(text)) {
  std::string literal;  // the text with "%%" turned into '%'
  // There is no step in the loop header: each branch must move i past what it has consumed.
  for (std::size_t i = 0; i < text_.size();) {
    const char c = text_[i];
    if (c == '#') {
      std::size_t end = i;
      while (end < text_.size() && text_[end] == '#') {
        ++end;
      }
      if (hasField_) {
        refuse(optionName, text_, "more than one frame field");
      }
      hasField_ = true;
      width_ = static_cast<int>(end - i);
      // The text so far becomes the prefix; clearing literal lets it collect the suffix.
      prefix_ = literal;
      literal.clear();
      i = end;
    } else if (c == '%') {
      if (i + 1 < text_.size() && text_[i + 1] == '%') {
        literal += '%';
        i += 2;
        continue;
      }
      std::size_t j = i + 1;
      int width = 0;
      // Stopping once width reaches 100 keeps a long digit string from overflowing the int; the
      // test below then refuses it. '%04d' and '%4d' both give 4, and '%d' gives 0.
      while (j < text_.size() && std::isdigit(static_cast<unsigned char>(text_[j])) != 0 &&
             width < 100) {
        width = width * 10 + (text_[j] - '0');
        ++j;
      }
      if (j >= text_.size() || text_[j] != 'd' || width >= 100) {
        refuse(optionName, text_, "'%' must start a frame field like '%04d' (write '%%' for '%')");
      }
      if (hasField_) {
        refuse(optionName, text_, "more than one frame field");
      }
      hasField_ = true;
      width_ = width;
      prefix_ = literal;
      literal.clear();
      i = j + 1;
    } else {
      literal += c;
      ++i;
    }
  }
  if (hasField_) {
    suffix_ = literal;
  } else {
    prefix_ = literal;
  }
}

FramePattern FramePattern::literal(std::string text) {
  FramePattern pattern;
  // The copy must come before the move below, which leaves text unspecified.
  pattern.prefix_ = text;
  pattern.text_ = std::move(text);
  return pattern;
}

std::string FramePattern::path(std::int64_t frame) const {
  if (!hasField_) {
    return prefix_;
  }
  // The sign stays outside the padding: with width 4, frame -7 gives '-0007'. Longer numbers are
  // not cut.
  std::string digits = std::to_string(frame < 0 ? -frame : frame);
  if (digits.size() < static_cast<std::size_t>(width_)) {
    digits.insert(0, static_cast<std::size_t>(width_) - digits.size(), '0');
  }
  return prefix_ + (frame < 0 ? "-" : "") + digits + suffix_;
}

}  // namespace fwtool
