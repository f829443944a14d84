// The capture object's file operations: the rectangle written as TGA, PPM or BMP, or filled
// from a BMP picture scaled to its size.
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <memory>

#include "gfxpixel.h"
#include "lqzDebug.h"
#include "lqzScreencap.h"
#include "pixRake.h"
#include "texBlt.h"

// Graphics memory: 4 MiB. No rectangle can be larger, so no transfer buffer needs to be.
static const long kGraphicsMemoryBytes = 4L * 1024 * 1024;

// A picture may claim this much more pixel data than its file holds: a truncated picture of
// any size the GS can show (2048 x 2048 at 3 bytes a pixel is 12 MiB) still loads, with the
// missing part white, while a header that lies about its size cannot make the loader allocate
// more than the file size plus this.
static const long kPictureSlackBytes = 16L * 1024 * 1024;

// Largest picture side accepted; it keeps the size arithmetic far from overflow.
static const long kPictureMaxSide = 65536;

// Whether the rectangle has a size that graphics memory can hold at info's pixel size. The
// settings come from the program, but a negative or huge size must not reach an allocation.
static bool lqzRectangleFits(const lqzScreencap* obj, const LQZ_PSMINFO* info) {
    if (obj->width < 0 || obj->height < 0 ||
        (long)obj->width * obj->height * info->bytes > kGraphicsMemoryBytes) {
        lqzDebugPrintf("[ERROR] Rectangle %d x %d does not fit graphics memory!\n", obj->width,
                       obj->height);
        return false;
    }
    return true;
}

// Size of the named file in bytes, 0 if it cannot be examined.
static long lqzFileSize(const char* name) {
    struct stat st;
    if (stat(name, &st) != 0) {
        return 0;
    }
    return (long)st.st_size;
}

// Whether a bw x bh picture may be loaded from a file of fileSize bytes.
static bool lqzPictureFits(long bw, long bh, long fileSize) {
    if (bw <= 0 || bh <= 0 || bw > kPictureMaxSide || bh > kPictureMaxSide) {
        return false;
    }
    const long held = fileSize > 54 ? fileSize - 54 : 0;
    return bw * bh * (long)sizeof(V24RGB) <= held + kPictureSlackBytes;
}

// Copies the rectangle out of graphics memory into a transfer buffer and hands it to write,
// a writer of pixRake for the mode's pixel type. The writer's and the transfer's results do
// not change the result: the file operations report only an unusable mode or size.
template <class Write>
static HQZRESULT lqzWriteImage(lqzScreencap* obj, Write write) {
    const LQZ_PSMINFO* info = lqzFindPsm(obj->psm);
    if (info == NULL) {
        lqzDebugPrintf("[ERROR] Nothing mode!\n");
        return 1;
    }
    if (!lqzRectangleFits(obj, info)) {
        return 1;
    }
    return lqzWithPixelType(info->kind, [&](auto pixel) -> HQZRESULT {
        using T = decltype(pixel);
        const lqzTransferBuffer<T> buffer((size_t)obj->width * obj->height, info->extra);
        obj->StoreTeximages(buffer.start());
        write(obj->name, buffer.start(), (long)obj->width, (long)obj->height,
              (long)obj->width * info->bytes);
        printf("vmem_ addr:%lx", (unsigned long)(uintptr_t)buffer.start());
        return 0;
    });
}

HQZRESULT lqzScreencap::WriteImageTGA() {
    return lqzWriteImage(this, [](const char* file, const auto* pixels, long w, long h, long s) {
        write_targa(file, pixels, w, h, s);
    });
}

HQZRESULT lqzScreencap::WriteImagePPM(long binary) {
    return lqzWriteImage(this, [binary](const char* file, const auto* pixels, long w, long h,
                                        long s) { write_ppm(file, pixels, w, h, s, binary); });
}

HQZRESULT lqzScreencap::WriteImageBMP() {
    return lqzWriteImage(this, [](const char* file, const auto* pixels, long w, long h, long s) {
        write_bitmap(file, pixels, w, h, s);
    });
}

HQZRESULT lqzScreencap::ReadImageBMP() {
    long bw = 0, bh = 0, bit = 0, sizeimg = 0;
    if (read_bitmap<V24RGB>(name, NULL, &bw, &bh, 0, &bit, &sizeimg) != 0) {
        lqzDebugPrintf("[ERROR] Unable to open '%s'!\n", name);
        return 1;
    }
    lqzDebugPrintf("iWidth = %d\n", width);
    lqzDebugPrintf("iHeight = %d\n", height);
    lqzDebugPrintf("bit = %ld\n", bit);
    lqzDebugPrintf("sizeimg = %ld\n", sizeimg);

    const LQZ_PSMINFO* info = lqzFindPsm(psm);
    if (info == NULL) {
        lqzDebugPrintf("[ERROR] Nothing mode!\n");
        return 1;
    }
    // A zero or negative size (a top-down BMP has a negative height) or one the file cannot
    // back is refused before anything is allocated.
    if (!lqzPictureFits(bw, bh, lqzFileSize(name))) {
        lqzDebugPrintf("[ERROR] Bad picture size %ld x %ld!\n", bw, bh);
        return 1;
    }
    if (!lqzRectangleFits(this, info)) {
        return 1;
    }

    // Every element is written by read_bitmap, from the file or as 255 past its end.
    std::unique_ptr<V24RGB[]> picture(new V24RGB[(size_t)(bw * bh)]);
    return lqzWithPixelType(info->kind, [&](auto pixel) -> HQZRESULT {
        using T = decltype(pixel);
        const lqzTransferBuffer<T> buffer((size_t)width * height, info->extra);
        // The file is opened a second time; if it has gone meanwhile there is no picture.
        if (read_bitmap(name, picture.get(), &bw, &bh, bw * 3, &bit, &sizeimg) != 0) {
            lqzDebugPrintf("[ERROR] Unable to open '%s'!\n", name);
            return 1;
        }
        // Resampled even at equal sizes, so the picture always passes the same filter.
        t_StretchBltAA2(picture.get(), bw, bh, bw * 3, buffer.start(), (long)width, (long)height,
                        (long)width * info->bytes);
        LoadTeximages(buffer.start());
        printf("vmem_ addr:%lx", (unsigned long)(uintptr_t)buffer.start());
        return 0;
    });
}
