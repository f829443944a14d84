// The peer of the GS frame benchmark: the same scene drawn by Mesa's software OpenGL ES
// (llvmpipe with one thread, offscreen through EGL without a window). The models' vertices are
// read out of the GS benchmark's own packets, so both draw the same triangles with the same
// colours, texture coordinates and depths: 39 Gouraud-lit, bilinear-textured, depth-tested
// models and 200 alpha-tested glyphs. Times are the process's CPU time per frame up to
// glFinish, so the ratio to BM_GsFrame is one of work done, not of threads used.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "gs_frame_scene.h"

namespace {

using gsbench::FrameSize;
using gsbench::Quadword;

float floatOf(uint64_t bits) {
    const uint32_t word = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// One vertex as the GS gets it: position in pixels, depth, colour, perspective texture
// coordinates S, T and Q.
struct Vertex {
    float x, y, z, w;  // clip coordinates (w = 1 / Q)
    float s, t;        // S / Q, T / Q
    uint8_t rgba[4];
};

// The models' vertices, from the PACKED ST, RGBAQ, XYZ2 stream of the scene's packets.
std::vector<Vertex> modelVertices(FrameSize size) {
    const std::vector<Quadword> packets = gsbench::modelPackets(size);
    std::vector<Vertex> out;
    std::size_t pos = 0;
    while (pos < packets.size()) {
        const uint64_t tag = packets[pos].lo;
        const uint32_t nloop = tag & 0x7FFF;
        const uint32_t nreg = (tag >> 60) == 0 ? 16 : static_cast<uint32_t>(tag >> 60);
        const bool vertices = nreg == 3 && (packets[pos].hi & 0xFFF) == 0x512;
        ++pos;
        if (!vertices) {
            pos += std::size_t{nloop} * nreg;
            continue;
        }
        for (uint32_t i = 0; i < nloop; ++i, pos += 3) {
            const Quadword& st = packets[pos];
            const Quadword& rgba = packets[pos + 1];
            const Quadword& xyz = packets[pos + 2];
            const float q = floatOf(st.hi);
            const float w = 1.0f / q;
            const float px = static_cast<float>(xyz.lo & 0xFFFF) / 16.0f - (2048 - size.width / 2);
            const float py =
                static_cast<float>(xyz.lo >> 32 & 0xFFFF) / 16.0f - (2048 - size.height / 2);
            const float depth = static_cast<float>(xyz.hi & 0xFFFFFFFF) / 16777216.0f;
            Vertex v;
            v.x = (px / size.width * 2.0f - 1.0f) * w;
            v.y = (1.0f - py / size.height * 2.0f) * w;
            v.z = (depth * 2.0f - 1.0f) * w;
            v.w = w;
            v.s = floatOf(st.lo) / q;
            v.t = floatOf(st.lo >> 32) / q;
            v.rgba[0] = static_cast<uint8_t>(rgba.lo);
            v.rgba[1] = static_cast<uint8_t>(rgba.lo >> 32);
            v.rgba[2] = static_cast<uint8_t>(rgba.hi);
            v.rgba[3] = static_cast<uint8_t>(rgba.hi >> 32);
            out.push_back(v);
        }
    }
    return out;
}

const char* kModelVertexShader = R"(
attribute vec4 position;
attribute vec2 st;
attribute vec4 colour;
varying vec2 vSt;
varying vec4 vColour;
void main() {
    gl_Position = position;
    vSt = st;
    vColour = colour;
}
)";

// Modulate as the GS does it: texture times colour, 0x80 being one.
const char* kModelFragmentShader = R"(
precision mediump float;
uniform sampler2D tex;
varying vec2 vSt;
varying vec4 vColour;
void main() {
    gl_FragColor = texture2D(tex, vSt) * vColour * 2.0;
}
)";

const char* kGlyphVertexShader = R"(
attribute vec2 position;
attribute vec2 uv;
varying vec2 vUv;
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    vUv = uv;
}
)";

// The font is a table index per texel; index 0 is the transparent background.
const char* kGlyphFragmentShader = R"(
precision mediump float;
uniform sampler2D font;
varying vec2 vUv;
void main() {
    float index = texture2D(font, vUv).r;
    if (index == 0.0) discard;
    gl_FragColor = vec4(0.5, 0.5, 0.5, 0.5);
}
)";

GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "gl_frame: shader: %s\n", log);
        std::exit(1);
    }
    return shader;
}

GLuint program(const char* vertex, const char* fragment,
               std::initializer_list<const char*> attributes) {
    const GLuint p = glCreateProgram();
    glAttachShader(p, compile(GL_VERTEX_SHADER, vertex));
    glAttachShader(p, compile(GL_FRAGMENT_SHADER, fragment));
    GLuint index = 0;
    for (const char* name : attributes)
        glBindAttribLocation(p, index++, name);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::fprintf(stderr, "gl_frame: the program does not link\n");
        std::exit(1);
    }
    return p;
}

// An EGL context without a window on Mesa's software rasterizer, one thread, drawing into a
// framebuffer object of the frame's size.
class Context {
  public:
    Context() {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LP_NUM_THREADS", "1", 1);
        display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay != nullptr)
            display_ =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr))
            fail("no EGL display");
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                           EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        eglChooseConfig(display_, configAttributes, &config, 1, &count);
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context_ = eglCreateContext(display_, count > 0 ? config : EGL_NO_CONFIG_KHR,
                                    EGL_NO_CONTEXT, contextAttributes);
        if (context_ == EGL_NO_CONTEXT ||
            !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            fail("no OpenGL ES 2 context");
        renderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    }
    ~Context() {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        eglTerminate(display_);
    }
    const std::string& renderer() const { return renderer_; }

  private:
    [[noreturn]] static void fail(const char* why) {
        std::fprintf(stderr, "gl_frame: %s\n", why);
        std::exit(1);
    }
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    std::string renderer_;
};

Context& context() {
    static Context c;
    return c;
}

// The scene's objects: a colour and depth framebuffer, the two textures, the vertex buffers.
class Scene {
  public:
    explicit Scene(FrameSize size) : size_(size) {
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glGenRenderbuffers(2, renderbuffers_);
        // 32-bit colour and 24-bit depth, as the GS frame has (OES_rgb8_rgba8, OES_depth24).
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* RGBA8_OES */, size.width, size.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  renderbuffers_[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, 0x81A6 /* DEPTH_COMPONENT24_OES */, size.width,
                              size.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffers_[1]);
        glViewport(0, 0, size.width, size.height);

        models_ = program(kModelVertexShader, kModelFragmentShader, {"position", "st", "colour"});
        glyphs_ = program(kGlyphVertexShader, kGlyphFragmentShader, {"position", "uv"});

        glGenTextures(2, textures_);
        const std::vector<uint8_t> tex = gsbench::modelTexels();
        glBindTexture(GL_TEXTURE_2D, textures_[0]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 128, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

        // The scene's 4-bit cells, one a byte for a luminance texture.
        const std::vector<uint8_t> cells = gsbench::fontCells();
        std::vector<uint8_t> font(cells.size() * 2);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            font[2 * i] = cells[i] & 0xF;
            font[2 * i + 1] = cells[i] >> 4;
        }
        glBindTexture(GL_TEXTURE_2D, textures_[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 128, 256, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                     font.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

        const std::vector<Vertex> vertices = modelVertices(size);
        modelVertexCount_ = static_cast<GLsizei>(vertices.size());
        glGenBuffers(2, buffers_);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                     vertices.data(), GL_STATIC_DRAW);

        // 200 glyphs of 8 x 16 pixels in lines of 40, two triangles each.
        std::vector<float> quads;
        for (int i = 0; i < 200; ++i) {
            const int cc = i % 96;
            const float u0 = (cc % 16) * 8 / 128.0f, v0 = (cc / 16) * 16 / 256.0f;
            const float u1 = u0 + 8 / 128.0f, v1 = v0 + 16 / 256.0f;
            const float x0 = 10.0f + (i % 40) * 8, y0 = 10.0f + (i / 40) * 16;
            auto corner = [&](float x, float y, float u, float v) {
                quads.insert(quads.end(), {x / size.width * 2 - 1, 1 - y / size.height * 2, u, v});
            };
            corner(x0, y0, u0, v0);
            corner(x0 + 8, y0, u1, v0);
            corner(x0 + 8, y0 + 16, u1, v1);
            corner(x0, y0, u0, v0);
            corner(x0 + 8, y0 + 16, u1, v1);
            corner(x0, y0 + 16, u0, v1);
        }
        glyphVertexCount_ = static_cast<GLsizei>(quads.size() / 4);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(float)),
                     quads.data(), GL_STATIC_DRAW);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            std::fprintf(stderr, "gl_frame: the framebuffer is incomplete\n");
            std::exit(1);
        }
    }

    ~Scene() {
        glDeleteBuffers(2, buffers_);
        glDeleteTextures(2, textures_);
        glDeleteProgram(models_);
        glDeleteProgram(glyphs_);
        glDeleteRenderbuffers(2, renderbuffers_);
        glDeleteFramebuffers(1, &framebuffer_);
    }

    // The clear, the models one draw call each (as the GS gets one packet each), the glyphs.
    void draw() {
        glClearColor(0x10 / 255.0f, 0x10 / 255.0f, 0x20 / 255.0f, 1.0f);
        glClearDepthf(0.0f);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_GREATER);
        glUseProgram(models_);
        glBindTexture(GL_TEXTURE_2D, textures_[0]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(offsetof(Vertex, s)));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              reinterpret_cast<const void*>(offsetof(Vertex, rgba)));
        const GLsizei perModel = modelVertexCount_ / 39;
        for (int m = 0; m < 39; ++m)
            glDrawArrays(GL_TRIANGLES, m * perModel, perModel);

        // The glyphs: depth test "always" (with writes), as the font packet sets it.
        glDepthFunc(GL_ALWAYS);
        glDisableVertexAttribArray(2);
        glUseProgram(glyphs_);
        glBindTexture(GL_TEXTURE_2D, textures_[1]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[1]);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                              reinterpret_cast<const void*>(2 * sizeof(float)));
        glDrawArrays(GL_TRIANGLES, 0, glyphVertexCount_);
        glFinish();
    }

    // Share of the picture not left at the clear colour: a check that the scene drew.
    double coveredShare() const {
        std::vector<uint8_t> pixels(std::size_t(size_.width) * size_.height * 4);
        glReadPixels(0, 0, size_.width, size_.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::size_t covered = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            covered += pixels[i] != 0x10 || pixels[i + 1] != 0x10 || pixels[i + 2] != 0x20;
        return double(covered) / double(pixels.size() / 4);
    }

  private:
    FrameSize size_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {};
    GLuint textures_[2] = {};
    GLuint buffers_[2] = {};
    GLuint models_ = 0;
    GLuint glyphs_ = 0;
    GLsizei modelVertexCount_ = 0;
    GLsizei glyphVertexCount_ = 0;
};

void BM_GlFrame(benchmark::State& state) {
    const FrameSize size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    const std::string renderer = context().renderer();
    Scene scene(size);
    scene.draw();  // shaders are compiled at the first draw
    const int covered = static_cast<int>(scene.coveredShare() * 100 + 0.5);
    for (auto _ : state)
        scene.draw();
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height) + " " + renderer +
                   ", " + std::to_string(covered) + "% drawn");
}

}  // namespace

BENCHMARK(BM_GlFrame)
    ->Args({640, 480})
    ->Args({1280, 1024})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
