// The capture object: one rectangle of graphics memory and one image file name, with the
// operations that move the rectangle between the two; also offered as plain functions.
#ifndef LQZSCREENCAP_H
#define LQZSCREENCAP_H

#include <stdint.h>

#include "ps2gs.h"

// Result of the operations: 0 success, 1 failure (the getters return their value instead).
typedef long HQZRESULT;

// Every operation is virtual, in this fixed interface order; operations that use others of the
// same object call them through the interface. There is no base class and no virtual
// destructor: objects are made by lqzScreencapCreate and freed by lqzScreencapRelease only.
class lqzScreencap final {
  public:
    // Rectangle geometry and the file name.
    virtual HQZRESULT SetTextop64(long address);
    // Size from the video mode, then psm, then the start of display buffer 0, display buffer 1
    // or the depth buffer as laid out for the current mode (ps2_gs_get_gparam).
    virtual HQZRESULT SetTextop64F0(long out_mode, long psm, long resolution);
    virtual HQZRESULT SetTextop64F1(long out_mode, long psm, long resolution);
    virtual HQZRESULT SetTextop64Z(long out_mode, long psm, long resolution);
    virtual HQZRESULT SetWidth(long value);
    virtual HQZRESULT SetHeight(long value);
    // Keeps at most 255 characters so the name always ends in a terminator.
    virtual HQZRESULT SetName(const char* str);
    // Codes 0..3: 640x480, 800x600, 1024x768, 1280x1024; other codes fail (result 1).
    virtual HQZRESULT SetResolution(long code);
    virtual HQZRESULT SetPsm(long value);
    virtual HQZRESULT GetTextop64(long* out);
    virtual HQZRESULT GetWidth(long* out);
    virtual HQZRESULT GetHeight(long* out);
    // Copies at most length - 1 characters and a terminator into buf; returns buf.
    virtual char* GetName(char* buf, long length);
    // The code whose size matches width x height, else 0.
    virtual HQZRESULT GetResolution(long* out);
    virtual HQZRESULT GetPsm(long* out);

    // Files: the rectangle is written as a 24-bit TGA, PPM (P6 if binary, else P3) or BMP
    // file named `name`, or filled from the BMP file `name`, scaled to its size.
    virtual HQZRESULT WriteImageTGA();
    virtual HQZRESULT WriteImagePPM(long binary);
    virtual HQZRESULT WriteImageBMP();
    virtual HQZRESULT ReadImageBMP();

    // Transfers between a 128-byte aligned buffer of packed pixels and graphics memory.
    virtual HQZRESULT LoadTeximages(void* buffer);
    virtual HQZRESULT StoreTeximages(void* buffer);

    ps2_image image;   // transfer descriptor, filled anew before every transfer
    int32_t textop64;  // start of the rectangle in graphics memory, in 64-word blocks
    int32_t width;     // rectangle size in pixels
    int32_t height;
    char name[256];  // image file name, always terminated
    int32_t psm;     // GS storage mode of the rectangle
};

typedef lqzScreencap IlqzScreencap;
typedef lqzScreencap* LPLQZSCREENCAP;
typedef lqzScreencap* PLQZSCREENCAP;

// Creates an object (all zero, empty name) and opens the debug log for the first one.
LPLQZSCREENCAP lqzScreencapCreate(void);
// Frees an object; releasing the last one closes the debug log.
void lqzScreencapRelease(LPLQZSCREENCAP obj);

// One forwarding function per operation, the object first.
HQZRESULT lqzScreencap_SetTextop64(LPLQZSCREENCAP obj, long address);
HQZRESULT lqzScreencap_SetTextop64F0(LPLQZSCREENCAP obj, long out_mode, long psm, long resolution);
HQZRESULT lqzScreencap_SetTextop64F1(LPLQZSCREENCAP obj, long out_mode, long psm, long resolution);
HQZRESULT lqzScreencap_SetTextop64Z(LPLQZSCREENCAP obj, long out_mode, long psm, long resolution);
HQZRESULT lqzScreencap_SetWidth(LPLQZSCREENCAP obj, long value);
HQZRESULT lqzScreencap_SetHeight(LPLQZSCREENCAP obj, long value);
HQZRESULT lqzScreencap_SetName(LPLQZSCREENCAP obj, const char* str);
HQZRESULT lqzScreencap_SetResolution(LPLQZSCREENCAP obj, long code);
HQZRESULT lqzScreencap_SetPsm(LPLQZSCREENCAP obj, long value);
HQZRESULT lqzScreencap_GetTextop64(LPLQZSCREENCAP obj, long* out);
HQZRESULT lqzScreencap_GetWidth(LPLQZSCREENCAP obj, long* out);
HQZRESULT lqzScreencap_GetHeight(LPLQZSCREENCAP obj, long* out);
char* lqzScreencap_GetName(LPLQZSCREENCAP obj, char* buf, long length);
HQZRESULT lqzScreencap_GetResolution(LPLQZSCREENCAP obj, long* out);
HQZRESULT lqzScreencap_GetPsm(LPLQZSCREENCAP obj, long* out);
HQZRESULT lqzScreencap_WriteImageTGA(LPLQZSCREENCAP obj);
HQZRESULT lqzScreencap_WriteImagePPM(LPLQZSCREENCAP obj, long binary);
HQZRESULT lqzScreencap_WriteImageBMP(LPLQZSCREENCAP obj);
HQZRESULT lqzScreencap_ReadImageBMP(LPLQZSCREENCAP obj);

#endif  // LQZSCREENCAP_H
