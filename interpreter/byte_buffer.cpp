/*
 * Keeps one process-wide byte buffer, which grows only as bytes are appended and never past
 * kByteBufferCapacity, and one binary file the buffer is written into. Every append goes through
 * Reserve, which refuses an append that would pass the capacity before the vector changes.
 * BinaryFileWriteBuffer needs a file made by BinaryFileCreate; it writes the fill and empties the
 * buffer but keeps its memory. ByteBufferClear gives the memory back, and ByteBufferReset also
 * drops the file.
 */
#include "interpreter/byte_buffer.h"

#include <algorithm>
#include <vector>

#include "interpreter/script_files.h"

namespace tirel {
namespace {

std::vector<char> buffer;  // its size is the fill count
ScriptFile binaryFile;

// Grows geometrically, never past the capacity.
bool Reserve(size_t extra) {
  // Written as a subtraction so a huge extra cannot overflow size + extra; size never exceeds the
  // capacity, so the subtraction cannot wrap.
  if (extra > kByteBufferCapacity - buffer.size()) return false;
  const size_t needed = buffer.size() + extra;
  if (needed > buffer.capacity())
    buffer.reserve(std::min(kByteBufferCapacity, std::max(needed, buffer.capacity() * 2)));
  return true;
}

}  // namespace

size_t ByteBufferFill() { return buffer.size(); }

bool ByteBufferAppend(std::string_view bytes) {
  if (!Reserve(bytes.size())) return false;
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
  return true;
}

int64_t ByteBufferAppendFromFile(std::FILE* file, size_t count) {
  if (!Reserve(count)) return -1;
  const size_t start = buffer.size();
  // Grown to the full count, then cut back to what fread got, so a short read at end of file
  // appends fewer bytes and is no error.
  buffer.resize(start + count);
  const size_t got = std::fread(buffer.data() + start, 1, count, file);
  buffer.resize(start + got);
  if (got < count && std::ferror(file)) return -1;
  return static_cast<int64_t>(got);
}

// Swapping with an empty vector releases the memory, which clear alone would keep.
void ByteBufferClear() { std::vector<char>().swap(buffer); }

bool BinaryFileOpen() { return binaryFile != nullptr; }

bool BinaryFileCreate(const std::string& name) {
  // Only one binary file at a time: a second create fails while one is open.
  if (binaryFile) return false;
  binaryFile = CreateNewScriptFile(name);
  return binaryFile != nullptr;
}

bool BinaryFileWriteBuffer() {
  if (!binaryFile) return false;
  // Flushed here so that a full disk shows now, while the bytes are still in the buffer.
  if (!buffer.empty() &&
      (std::fwrite(buffer.data(), 1, buffer.size(), binaryFile.get()) != buffer.size() ||
       std::fflush(binaryFile.get()) != 0))
    return false;
  // clear keeps the capacity for the next round of appends.
  buffer.clear();
  return true;
}

bool BinaryFileClose() {
  if (!binaryFile) return false;
  return CloseScriptFile(binaryFile);
}

void ByteBufferReset() {
  ByteBufferClear();
  // The handle is dropped through reset rather than CloseScriptFile, so no close result is
  // reported.
  binaryFile.reset();
}

}  // namespace tirel
