"""Screenshots of an X display read from xwd's output: pixels by position, and PNG files to look at."""
import struct
import subprocess
import zlib


class Image:
    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, _, _, depth, width, height = fields[:6]
        byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
        if bits_per_pixel not in (24, 32):
            raise ValueError(f"xwd: {bits_per_pixel} bits per pixel")
        self._bytes = bits_per_pixel // 8
        self.width, self.height = width, height
        self._little = byte_order == 0
        self._stride = bytes_per_line
        self._pixels = data[header_size + 12 * ncolors:]

    def pixel(self, x, y):
        """(red, green, blue) at x, y."""
        at = y * self._stride + self._bytes * x
        p = self._pixels[at:at + self._bytes]
        if self._little:
            return (p[2], p[1], p[0])
        return tuple(p[-3:])

    def save_png(self, path):
        rows = b"".join(b"\0" + bytes(v for x in range(self.width) for v in self.pixel(x, y))
                        for y in range(self.height))
        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def capture(display, window="root"):
    args = ["xwd", "-silent", "-display", display] + (["-root"] if window == "root" else ["-id", str(window)])
    return Image(subprocess.run(args, check=True, capture_output=True).stdout)
