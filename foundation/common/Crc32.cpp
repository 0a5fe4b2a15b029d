/*
 * Guards the constexpr byte loop: a negative count cast to size_t would become enormous.
 */
#include "foundation/common/Crc32.h"

namespace qv {

uint32_t Crc32Update(uint32_t initial, const void* bytes, int32_t count) {
  if (bytes == nullptr || count <= 0) return initial;
  return Crc32Update(initial, static_cast<const uint8_t*>(bytes), static_cast<size_t>(count));
}

}  // namespace qv
