// File name patterns for image sequences: "frame.####.png" (one '#' per
// digit) and "frame.%04d.png" (printf style, "%d" for no padding).
#pragma once

#include <cstdint>
#include <string>

namespace fwtool {

class FramePattern {
 public:
  // Throws Failure (usage) for a name with more than one frame field or a
  // '%' that is not a frame field or "%%".
  explicit FramePattern(std::string text, const std::string &optionName);
  // A name taken as it is, with no frame field ('#' and '%' are plain).
  static FramePattern literal(std::string text);

  bool hasFrameField() const { return hasField_; }
  const std::string &text() const { return text_; }
  // The file name of frame `frame`; without a frame field, the name itself.
  std::string path(std::int64_t frame) const;

 private:
  FramePattern() = default;

  std::string text_;
  std::string prefix_;
  std::string suffix_;
  int width_ = 0;
  bool hasField_ = false;
};

}  // namespace fwtool
