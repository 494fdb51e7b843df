// The scripts' byte buffer and the one binary file it is written to.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tirel {

// Memory is taken only as bytes are appended, so a script that never uses the buffer pays
// nothing for its size.
constexpr size_t kByteBufferCapacity = 0x8000002;

size_t ByteBufferFill();
// False, appending nothing, when the bytes would pass the end of the buffer.
bool ByteBufferAppend(std::string_view bytes);
// Appends up to count bytes read from file; the number appended, or -1 on a read error or when
// count bytes might not fit.
int64_t ByteBufferAppendFromFile(std::FILE* file, size_t count);
// Empties the buffer and gives its memory back.
void ByteBufferClear();

bool BinaryFileOpen();
// Creates name, which must not exist yet, as the binary file.
bool BinaryFileCreate(const std::string& name);
// Writes the filled part of the buffer to the binary file and empties the buffer; on a write
// error the buffer keeps its bytes.
bool BinaryFileWriteBuffer();
bool BinaryFileClose();

// Back to process start: buffer empty, binary file closed.
void ByteBufferReset();

}  // namespace tirel
