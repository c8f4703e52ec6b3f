// SPDX-License-Identifier: MIT
#include <csetjmp>
#include <cstdio>

#include <png.h>

#include "files/image_picture.h"
#include "files/picture_raster.h"

namespace {

// What the encoder needs, gathered before it starts: libpng reports an error by a long jump back
// into encode(), which therefore holds nothing that needs a destructor.
struct PngJob {
    const PictureRaster* raster = nullptr;
    std::vector<png_bytep> row_pointers;
    std::string captions;
    std::string* bytes = nullptr;
    char message[200] = {};
};

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    PngJob& job = *static_cast<PngJob*>(png_get_io_ptr(png));
    job.bytes->append(reinterpret_cast<const char*>(data), length);
}

void flush_nothing(png_structp) {}

// libpng's message is kept for the caller before the jump back.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    PngJob& job = *static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job.message, sizeof job.message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings (none are expected for a palette image) are not the user's business.
void on_warning(png_structp, png_const_charp) {}

bool encode(png_structp png, png_infop info, PngJob& job) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &job, append_bytes, flush_nothing);
    const PictureRaster& raster = *job.raster;
    // A palette of the four inks, one byte a pixel: the image is flat colour, which zlib packs
    // small whatever the depth.
    png_set_IHDR(png, info, png_uint_32(raster.width), png_uint_32(raster.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[INK_COUNT];
    for (int i = 0; i < INK_COUNT; ++i)
        palette[i] =
            png_color{PICTURE_COLOURS[i].red, PICTURE_COLOURS[i].green, PICTURE_COLOURS[i].blue};
    png_set_PLTE(png, info, palette, INK_COUNT);
    png_text text[2] = {};
    text[0].compression = PNG_TEXT_COMPRESSION_NONE;
    text[0].key = const_cast<png_charp>("Software");
    text[0].text = const_cast<png_charp>("Quorvex");
    // iTXt: the captions are UTF-8.
    text[1].compression = PNG_ITXT_COMPRESSION_NONE;
    text[1].key = const_cast<png_charp>("Description");
    text[1].text = job.captions.data();
    text[1].text_length = job.captions.size();
    text[1].lang = const_cast<png_charp>("");
    text[1].lang_key = const_cast<png_charp>("");
    png_set_text(png, info, text, 2);
    png_set_rows(png, info, job.row_pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

} // namespace

bool png_picture(const std::vector<PictureRow>& rows, std::string& bytes, std::string& error) {
    PictureRaster raster = sheet_raster(rows);
    PngJob job;
    job.raster = &raster;
    job.captions = picture_captions(rows);
    job.bytes = &bytes;
    for (int y = 0; y < raster.height; ++y)
        job.row_pointers.push_back(raster.pixels.data() + size_t(y) * raster.width);
    bytes.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, on_error, on_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "Cannot draw the PNG picture: out of memory";
        return false;
    }
    const bool written = encode(png, info, job);
    png_destroy_write_struct(&png, &info);
    if (!written) error = std::string("Cannot draw the PNG picture: ") + job.message;
    return written;
}

std::string picture_captions(const std::vector<PictureRow>& rows) {
    std::string text;
    for (const PictureRow& row : rows) text += row.caption + '\n';
    return text;
}
