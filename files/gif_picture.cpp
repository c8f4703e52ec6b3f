// SPDX-License-Identifier: MIT
#include <gif_lib.h>

#include "files/image_picture.h"
#include "files/picture_raster.h"

namespace {

// A GIF's screen is at most this many pixels each way (16-bit sizes).
constexpr int GIF_MOST_PIXELS = 65535;

// giflib hands each piece of the encoded file to this callback instead of writing to a file.
// UserData is the string that gif_picture gave to EGifOpen, so that string must live until the GIF
// is closed. Returning the full length tells giflib that the write succeeded.
int append_bytes(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// The loop-for-ever block that every browser and viewer reads (an application extension).
bool put_loop_forever(GifFileType* gif) {
    const GifByteType loops[3] = {1, 0, 0}; // sub-block 1, a loop count of 0: for ever
    // The chain stops at the first call that fails, and the order is the block's layout: leader,
    // name, data, trailer. The 11 is the length of "NETSCAPE2.0" without its closing zero.
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof loops, loops) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

// Each frame is the whole screen, so that it stands alone whatever the viewer keeps.
bool put_frame(GifFileType* gif, PictureRaster& frame) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = PICTURE_FRAME_DELAY;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    // The graphics control extension applies to the image that follows it, so it must be written
    // before the image descriptor. The null colour map makes the frame use the screen's palette.
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK ||
        EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, nullptr) != GIF_OK)
        return false;
    // The row offset is computed as size_t because a picture near the size limit has more pixels
    // than an int can count: 65535 x 65535 is over four thousand million.
    for (int y = 0; y < frame.height; ++y)
        if (EGifPutLine(gif, frame.pixels.data() + size_t(y) * frame.width, frame.width) != GIF_OK)
            return false;
    return true;
}

// Writes the screen, the loop block and the captions, then the frames; `first` gives only the
// screen's size, and frame 0 is drawn again in the loop. One raster is held per step, so memory
// does not grow with the number of frames.
bool write_gif(GifFileType* gif, const std::vector<PictureRow>& rows, const PictureRaster& first,
               const std::string& captions) {
    GifColorType colours[INK_COUNT];
    // Colour i of the palette is ink i, so a raster's pixels can be passed to giflib unchanged as
    // palette indexes.
    for (int i = 0; i < INK_COUNT; ++i)
        colours[i] =
            GifColorType{PICTURE_COLOURS[i].red, PICTURE_COLOURS[i].green, PICTURE_COLOURS[i].blue};
    ColorMapObject* map = GifMakeMapObject(INK_COUNT, colours);
    if (map == nullptr) return false;
    EGifSetGifVersion(gif, true); // the extensions are GIF89a's
    bool written = EGifPutScreenDesc(gif, first.width, first.height, 8, INK_OFF, map) == GIF_OK &&
                   put_loop_forever(gif) && EGifPutComment(gif, captions.c_str()) == GIF_OK;
    // The screen descriptor took its own copy of the map, so this one is released here whether or
    // not the header was written.
    GifFreeMapObject(map);
    const int frames = picture_frame_count(rows);
    for (int f = 0; written && f < frames; ++f) {
        PictureRaster frame = frame_raster(rows, f);
        written = put_frame(gif, frame);
    }
    return written;
}

} // namespace

bool gif_picture(const std::vector<PictureRow>& rows, std::string& bytes, std::string& error) {
    bytes.clear();
    const PictureRaster first = frame_raster(rows, 0);
    // Checked before anything is encoded, because a size field has 16 bits and 65536 would not fit
    // in it.
    if (first.width > GIF_MOST_PIXELS || first.height > GIF_MOST_PIXELS) {
        error = "Cannot draw the GIF picture: it would be " + std::to_string(first.width) + " x " +
                std::to_string(first.height) + " pixels, more than a GIF holds (" +
                std::to_string(GIF_MOST_PIXELS) +
                " each way); write fewer objects to it (--max-objects) or use png or svg";
        return false;
    }
    int status = 0;
    GifFileType* gif = EGifOpen(&bytes, append_bytes, &status);
    if (gif == nullptr) {
        error = std::string("Cannot draw the GIF picture: ") + GifErrorString(status);
        return false;
    }
    const bool written = write_gif(gif, rows, first, picture_captions(rows));
    // Read before closing, since EGifCloseFile frees gif. The close is made after a failed write
    // too, to release the encoder, and its own failure counts because it writes the end of the
    // file.
    const int write_error = gif->Error;
    const bool closed = EGifCloseFile(gif, &status) == GIF_OK;
    if (!written || !closed) {
        error = std::string("Cannot draw the GIF picture: ") +
                GifErrorString(written ? status : write_error);
        return false;
    }
    return true;
}
