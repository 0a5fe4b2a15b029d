/*
 * Runs libtiff's Group 4 codec on files held in memory, to serve as the yardstick for the tests.
 * libtiff reaches a MemoryFile through the Mem callbacks that Open registers. Encoding writes a
 * one-strip file, reopens it and takes out the raw strip; decoding wraps a given strip in such a
 * file and lets libtiff expand it. Because the whole image is one strip, strip 0 is all that is
 * ever read or written.
 */
#include "tests/g4/tiff_oracle.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace g4test {
namespace {

// A TIFF file in memory: its own bytes, or (read only) a view of bytes held elsewhere.
struct MemoryFile {
    std::vector<uint8_t> data;
    // Not owned: the viewed bytes must outlive the MemoryFile.
    const std::vector<uint8_t>* view = nullptr;
    uint64_t pos = 0;
    const std::vector<uint8_t>& Bytes() const { return view ? *view : data; }
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    const std::vector<uint8_t>& bytes = f->Bytes();
    // A seek may leave pos beyond the end, where the subtraction below would wrap around.
    if (f->pos >= bytes.size()) return 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), bytes.size() - f->pos);
    std::memcpy(buf, bytes.data() + f->pos, n);
    f->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (f->view) return -1;
    const uint64_t end = f->pos + static_cast<uint64_t>(size);
    // Grows only when the write passes the end, since libtiff also goes back to fill in offsets in
    // bytes already written. A gap left by a seek is filled with zeros.
    if (end > f->data.size()) f->data.resize(end);
    std::memcpy(f->data.data() + f->pos, buf, static_cast<size_t>(size));
    f->pos = end;
    return size;
}

toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = f->pos;
    else if (whence == SEEK_END) base = f->Bytes().size();
    // off is unsigned, so a backward move arrives as a wrapped value and the sum wraps back: from
    // 10, an offset of 2^64 - 4 leads to 6.
    f->pos = base + off;
    return f->pos;
}

// The MemoryFile belongs to the caller and its data is needed after closing, so nothing is
// released.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryFile*>(h)->Bytes().size(); }
// 0 tells libtiff that mapping is not available, so it reads through MemRead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

// libtiff keeps the address of f, which must stay in place until TIFFClose. The position is reset
// so that a file just written can be read from its start. Returns null when libtiff can't open it.
TIFF* Open(MemoryFile& f, const char* mode) {
    f.pos = 0;
    return TIFFClientOpen("memory", mode, &f, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                          MemUnmap);
}

void SetFields(TIFF* tif, int32_t width, int32_t height) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // A 0 bit is white and, with the fill order below, pixel 0 is the top bit of its byte, which
    // is the layout of Bitmap, so rows pass without conversion.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // Must precede the Group 4 options: libtiff knows that tag only once the codec is chosen.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
}

// Writes a TIFF file of one strip into file: the bytes coded by libtiff from packed rows, or
// (raw) taken as an already coded strip. libtiff only reads the bytes of a 1-bit strip, so they
// are handed over without a copy. false when libtiff fails.
bool WriteStripFile(MemoryFile& file, int32_t width, int32_t height, const std::vector<uint8_t>& bytes,
                    bool raw) {
    TIFF* tif = Open(file, "w");
    if (!tif) return false;
    SetFields(tif, width, height);
    void* data = const_cast<uint8_t*>(bytes.data());
    const tmsize_t size = static_cast<tmsize_t>(bytes.size());
    const tmsize_t n =
        raw ? TIFFWriteRawStrip(tif, 0, data, size) : TIFFWriteEncodedStrip(tif, 0, data, size);
    // Closing writes the directory, so file is complete only after this; it comes before the
    // result is tested, so a failed write releases the handle too.
    TIFFClose(tif);
    return n >= 0;
}

struct QuietLibtiff {
    QuietLibtiff() {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    }
};
// Built at program start; the handlers are process-wide. Messages are silenced, while failures
// still show in the return values.
const QuietLibtiff quiet;

}  // namespace

std::vector<uint8_t> TiffEncodeG4(const std::vector<uint8_t>& packedRows, int32_t width, int32_t height) {
    MemoryFile file;
    if (!WriteStripFile(file, width, height, packedRows, false))
        throw std::runtime_error("libtiff: strip not written");

    TIFF* tif = Open(file, "r");
    if (!tif) throw std::runtime_error("libtiff: cannot reopen the memory TIFF");
    uint64_t* counts = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) {
        TIFFClose(tif);
        throw std::runtime_error("libtiff: no strip byte count");
    }
    // counts points into memory owned by tif, so it has to be read before TIFFClose.
    std::vector<uint8_t> strip(counts[0]);
    const tmsize_t n = TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    TIFFClose(tif);
    // Tested after closing, so the handle isn't left open when this throws.
    if (n != static_cast<tmsize_t>(strip.size())) throw std::runtime_error("libtiff: raw strip not read");
    return strip;
}

// The size covers header and directory as well as the strip; 0 means that libtiff failed. The
// reserve avoids most regrowing while the file is written.
size_t TiffEncodeG4FileSize(const std::vector<uint8_t>& packedRows, int32_t width, int32_t height) {
    MemoryFile file;
    file.data.reserve(packedRows.size() * 2 + 4096);
    return WriteStripFile(file, width, height, packedRows, false) ? file.data.size() : 0;
}

// The strip is stored as given, without being decoded, so a damaged one shows up only in
// TiffDecodeFile. An empty result means failure.
std::vector<uint8_t> TiffFileWithStrip(const std::vector<uint8_t>& strip, int32_t width, int32_t height) {
    MemoryFile file;
    if (!WriteStripFile(file, width, height, strip, true)) return {};
    return file.data;
}

// Reads fileBytes in place. rows is resized once the file opens, so it may hold partial pixels
// when the answer is false.
bool TiffDecodeFile(const std::vector<uint8_t>& fileBytes, int32_t width, int32_t height,
                    std::vector<uint8_t>& rows) {
    MemoryFile file;
    file.view = &fileBytes;
    TIFF* tif = Open(file, "r");
    if (!tif) return false;
    const size_t size = (static_cast<size_t>(width) + 7) / 8 * static_cast<size_t>(height);
    rows.resize(size);
    const tmsize_t n = TIFFReadEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(size));
    TIFFClose(tif);
    // A short count is a failure too: 9 x 2 pixels must give exactly 4 bytes.
    return n == static_cast<tmsize_t>(size);
}

// nullopt covers both steps, a file that can't be built and a strip that libtiff doesn't decode in
// full.
std::optional<std::vector<uint8_t>> TiffDecodeG4(const std::vector<uint8_t>& strip, int32_t width,
                                                 int32_t height) {
    const std::vector<uint8_t> file = TiffFileWithStrip(strip, width, height);
    if (file.empty()) return std::nullopt;
    std::vector<uint8_t> rows;
    if (!TiffDecodeFile(file, width, height, rows)) return std::nullopt;
    return rows;
}

}  // namespace g4test
