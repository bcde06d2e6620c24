/*
 * Builds PNG files in memory, from palette indices or from RGB, and reads the indexed kind back. A
 * file is the signature followed by chunks, which Chunk frames with a length and a CRC, using
 * Put32 for the numbers. PngEncoder::Encode does the indexed work: it copies the rows into raw_
 * behind filter bytes, then deflates them straight into out_. The free encoding functions each run
 * it once on an encoder of their own. ReadIndexedPng takes just the narrow form that Encode
 * produces: 8-bit palette, not interlaced, rows unfiltered.
 */
#include "lessons/png.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/palette.h"

// The highest byte goes first, as PNG wants: 640 (0x280) is appended as 00 00 02 80.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is out, because a chunk's CRC covers its type and data but not its
    // length. Empty data still gives a full 12-byte chunk, as for IEND.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

namespace {

uint32_t Get32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift; as a plain int, a first byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

// The braces zero the z_stream, and zlib needs that: null allocator fields before deflateInit
// select its own allocator.
PngEncoder::PngEncoder(int level) : stream_(new z_stream{}) {
    // Level 1 by default: the pictures are mostly runs of one colour, which
    // it packs as small as level 6 does in half the time. Only a
    // programming fault makes the compressor fail.
    if (deflateInit(stream_, level) != Z_OK) std::abort();
}

PngEncoder::~PngEncoder() {
    // Frees zlib's inner state, which is reached through the struct, so it must come before the
    // delete.
    deflateEnd(stream_);
    delete stream_;
}

const std::vector<uint8_t>& PngEncoder::Encode(const uint8_t* pixels, int width, int height,
                                               const PaletteColor* colors, bool clear) {
    const std::size_t row = static_cast<std::size_t>(width);
    // One extra byte a row for the filter type: 640 x 350 needs 641 * 350 = 224350 bytes.
    raw_.resize((row + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* to = &raw_[static_cast<std::size_t>(y) * (row + 1)];
        to[0] = 0;  // no filter
        std::memcpy(to + 1, pixels + static_cast<std::size_t>(y) * row, row);
    }

    out_.assign(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit palette indices
    Chunk(out_, "IHDR", header);
    std::vector<uint8_t> palette;
    for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {colors[i].r, colors[i].g, colors[i].b});
    // Index 16 needs a palette entry of its own before tRNS can refer to it; its black is never
    // seen, as its alpha is 0.
    if (clear) palette.insert(palette.end(), {0, 0, 0});
    Chunk(out_, "PLTE", palette);
    if (clear) {
        // One alpha per palette entry, in order: the 16 colours stay opaque and entry 16 alone is
        // transparent.
        std::vector<uint8_t> alpha(16, 255);
        alpha.push_back(0);
        Chunk(out_, "tRNS", alpha);
    }

    // IDAT, compressed in place after its length and type.
    const std::size_t start = out_.size();
    // Room for the worst case, so that one deflate call with Z_FINISH can take the whole picture;
    // any result but Z_STREAM_END aborts.
    const std::size_t bound = deflateBound(stream_, static_cast<uLong>(raw_.size()));
    out_.resize(start + 8 + bound);
    // Starts a new stream but keeps the compressor's memory and level, which is what makes reusing
    // the encoder cheap.
    if (deflateReset(stream_) != Z_OK) std::abort();
    stream_->next_in = raw_.data();
    stream_->avail_in = static_cast<uInt>(raw_.size());
    stream_->next_out = &out_[start + 8];
    stream_->avail_out = static_cast<uInt>(bound);
    if (deflate(stream_, Z_FINISH) != Z_STREAM_END) std::abort();
    // avail_out now holds the room left over: with a bound of 1000 and 400 left, 600 bytes were
    // packed, and out_ is cut to end right after them.
    const std::size_t packed = bound - stream_->avail_out;
    out_.resize(start + 8 + packed);
    std::vector<uint8_t> length;
    Put32(length, static_cast<uint32_t>(packed));
    // The length is known only now, so it goes into the 8 bytes set aside before the data. The
    // type must be in place too before the CRC is taken, since the CRC starts at it.
    std::memcpy(&out_[start], length.data(), 4);
    std::memcpy(&out_[start + 4], "IDAT", 4);
    Put32(out_, static_cast<uint32_t>(crc32(0, &out_[start + 4], static_cast<uInt>(packed + 4))));
    Chunk(out_, "IEND", {});
    return out_;
}

std::vector<uint8_t> EncodeIndexedPng(const uint8_t* pixels, int width, int height, const PaletteColor* palette,
                                      int level) {
    PngEncoder encoder(level);
    // Returns a copy of the encoder's buffer, which itself goes away with the local encoder.
    return encoder.Encode(pixels, width, height, palette);
}

std::vector<uint8_t> EncodeIndexedPngWithClear(const uint8_t* pixels, int width, int height,
                                               const PaletteColor* palette, int level) {
    PngEncoder encoder(level);
    return encoder.Encode(pixels, width, height, palette, true);
}

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height) {
    const std::vector<uint8_t> out = EncodeIndexedPng(pixels, width, height);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// On false the outputs may already have changed: width and height are zeroed once the signature
// matches, and the palette is filled as its chunk is met.
bool ReadIndexedPng(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height,
                    std::vector<uint8_t>* palette) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return false;
    std::vector<uint8_t> packed;
    width = height = 0;
    std::size_t at = 8;
    // 12 is what a chunk takes besides its data: length, type and CRC, 4 bytes each. A chunk that
    // claims more data than the file holds is refused.
    while (at + 12 <= file.size()) {
        const uint32_t length = Get32(&file[at]);
        if (at + 12 + length > file.size()) return false;
        const char* type = reinterpret_cast<const char*>(&file[at + 4]);
        const uint8_t* data = &file[at + 8];
        if (std::memcmp(type, "IHDR", 4) == 0 && length == 13) {
            width = static_cast<int>(Get32(data));
            height = static_cast<int>(Get32(data + 4));
            // Bit depth 8, colour type 3 (palette) and no interlacing.
            if (data[8] != 8 || data[9] != 3 || data[12] != 0) return false;
        } else if (std::memcmp(type, "PLTE", 4) == 0 && palette != nullptr) {
            palette->assign(data, data + length);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // PNG allows the compressed stream to be split over several IDAT chunks, so they are
            // joined before unpacking.
            packed.insert(packed.end(), data, data + length);
        }
        at += 12 + length;
    }
    // Also refuses a file without a usable IHDR, whose sizes are still 0. The upper limit keeps
    // the buffer below to at most 4097 * 4096 bytes, whatever the header claims.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
    std::vector<uint8_t> raw(static_cast<std::size_t>(width + 1) * height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // rawSize goes in as the room and comes out as the bytes unpacked. Too much data makes
    // uncompress fail; too little is caught by the comparison.
    if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        rawSize != raw.size())
        return false;
    pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        if (raw[static_cast<std::size_t>(y) * (width + 1)] != 0) return false;  // only unfiltered rows
        std::memcpy(&pixels[static_cast<std::size_t>(y) * width], &raw[static_cast<std::size_t>(y) * (width + 1) + 1],
                    width);
    }
    return true;
}

// Like the indexed writer but with three bytes a pixel, buffers of its own and zlib's level 9. The
// file is opened only after packing has succeeded, so a failure there leaves an existing file
// untouched.
bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height) {
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    Chunk(out, "IHDR", header);

    const std::size_t row = static_cast<std::size_t>(width) * 3;
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), rgb + y * row, rgb + (y + 1) * row);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
    packed.resize(packedSize);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}
