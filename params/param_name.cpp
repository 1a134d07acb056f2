#include "params/param_name.h"

namespace fraywick {
namespace {

bool isContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// UTF-8 characters are at most four bytes: a lead byte and three
// continuation bytes. Backing up further would only shorten a text that is
// not valid UTF-8 anyway.
constexpr std::size_t kMaxContinuationBytes = 3;

}  // namespace

void fitName(const char *text, char (&out)[fx::kParamNameSize]) {
  std::size_t length = 0;
  if (text != nullptr) {
    while (length < fx::kParamNameSize && text[length] != '\0') ++length;
  }
  if (length > kMaxNameBytes) {
    // text[cut] is the first byte left out; if it continues a character, that
    // character would be split, so it is left out whole.
    std::size_t cut = kMaxNameBytes;
    std::size_t backed = 0;
    while (cut > 0 && backed < kMaxContinuationBytes && isContinuationByte(text[cut])) {
      --cut;
      ++backed;
    }
    length = cut;
  }
  for (std::size_t i = 0; i < length; ++i) out[i] = text[i];
  for (std::size_t i = length; i < fx::kParamNameSize; ++i) out[i] = '\0';
}

}  // namespace fraywick
