// What any game's first frame costs on this machine before it does anything
// of its own: open a window with an OpenGL 3.3 core context, compile and link
// one shader pair, upload one 1024 x 1024 texture page and draw it once,
// then show the frame and read one pixel back (the frame is finished).
// startup.py times this program from its start to the line it prints after
// the frame, the same way it times the runner to the end of its first frame.
#include <SDL2/SDL.h>

#include <cstdio>
#include <vector>

namespace {

using GLenum = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;

// The OpenGL values are written out because SDL.h is the only graphics header included here.
constexpr GLenum kVertexShader = 0x8B31, kFragmentShader = 0x8B30, kTexture2D = 0x0DE1, kRGBA8 = 0x8058, kBGRA = 0x80E1,
                 kUnsignedByte = 0x1401, kMinFilter = 0x2801, kNearest = 0x2600, kArrayBuffer = 0x8892,
                 kStaticDraw = 0x88E4, kFloat = 0x1406, kColourBit = 0x4000, kBlend = 0x0BE2, kSrcAlpha = 0x0302,
                 kOneMinusSrcAlpha = 0x0303, kTriangleStrip = 0x0005, kRGBA = 0x1908, kLinkStatus = 0x8B82;

// The position goes to gl_Position unchanged, so the quad is given directly in clip coordinates
// and needs no matrix.
const char* const kVertex =
    "#version 330 core\nin vec2 p;in vec2 uv;out vec2 v;void main(){v=uv;gl_Position=vec4(p,0,1);}";
// The sampler t is not set from the program: a sampler uniform starts at 0, which is the texture
// unit active by default and the one the page is bound to.
const char* const kFragment =
    "#version 330 core\nin vec2 v;uniform sampler2D t;out vec4 c;void main(){c=texture(t,v);}";

// Looks up an OpenGL entry point by name. The cast checks nothing, so F must match the signature
// of the named function exactly.
template <typename F>
F Get(const char* name) {
    return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

}  // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("floor", 0, 0, 320, 240, SDL_WINDOW_OPENGL);
    // A window that failed to open gives a null context as well, so the one check below reports
    // either failure. On success SDL also makes the context current, which the calls below rely
    // on.
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "no OpenGL 3.3 context: %s\n", SDL_GetError());
        return 1;
    }
    auto createShader = Get<GLuint (*)(GLenum)>("glCreateShader");
    auto shaderSource = Get<void (*)(GLuint, GLsizei, const char* const*, const GLint*)>("glShaderSource");
    auto compileShader = Get<void (*)(GLuint)>("glCompileShader");
    auto createProgram = Get<GLuint (*)()>("glCreateProgram");
    auto attachShader = Get<void (*)(GLuint, GLuint)>("glAttachShader");
    auto bindAttrib = Get<void (*)(GLuint, GLuint, const char*)>("glBindAttribLocation");
    auto linkProgram = Get<void (*)(GLuint)>("glLinkProgram");
    auto getProgramiv = Get<void (*)(GLuint, GLenum, GLint*)>("glGetProgramiv");
    auto useProgram = Get<void (*)(GLuint)>("glUseProgram");
    auto genTextures = Get<void (*)(GLsizei, GLuint*)>("glGenTextures");
    auto bindTexture = Get<void (*)(GLenum, GLuint)>("glBindTexture");
    auto texImage =
        Get<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>("glTexImage2D");
    auto texParameteri = Get<void (*)(GLenum, GLenum, GLint)>("glTexParameteri");
    auto genVertexArrays = Get<void (*)(GLsizei, GLuint*)>("glGenVertexArrays");
    auto bindVertexArray = Get<void (*)(GLuint)>("glBindVertexArray");
    auto genBuffers = Get<void (*)(GLsizei, GLuint*)>("glGenBuffers");
    auto bindBuffer = Get<void (*)(GLenum, GLuint)>("glBindBuffer");
    auto bufferData = Get<void (*)(GLenum, long, const void*, GLenum)>("glBufferData");
    auto attribPointer =
        Get<void (*)(GLuint, GLint, GLenum, unsigned char, GLsizei, const void*)>("glVertexAttribPointer");
    auto enableAttrib = Get<void (*)(GLuint)>("glEnableVertexAttribArray");
    auto clearColour = Get<void (*)(float, float, float, float)>("glClearColor");
    auto clear = Get<void (*)(GLenum)>("glClear");
    auto enable = Get<void (*)(GLenum)>("glEnable");
    auto blendFunc = Get<void (*)(GLenum, GLenum)>("glBlendFunc");
    auto drawArrays = Get<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto readPixels = Get<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels");

    const GLuint vs = createShader(kVertexShader), fs = createShader(kFragmentShader);
    // A null length array tells OpenGL that the source text ends at its zero byte.
    shaderSource(vs, 1, &kVertex, nullptr);
    shaderSource(fs, 1, &kFragment, nullptr);
    compileShader(vs);
    compileShader(fs);
    const GLuint program = createProgram();
    attachShader(program, vs);
    attachShader(program, fs);
    // Attribute locations take effect at link time, so both are bound before linkProgram; 0 and 1
    // are the indexes given to attribPointer below.
    bindAttrib(program, 0, "p");
    bindAttrib(program, 1, "uv");
    linkProgram(program);
    // A shader that failed to compile also makes the link fail, so this one status covers both
    // shaders.
    GLint linked = 0;
    getProgramiv(program, kLinkStatus, &linked);
    if (!linked) {
        std::fprintf(stderr, "the shader did not link\n");
        return 1;
    }
    useProgram(program);

    std::vector<unsigned char> page(size_t(1024) * 1024 * 4);
    // The vector starts as zeros and every fourth byte, the alpha, becomes 255: an opaque black
    // page of 4,194,304 bytes.
    for (size_t i = 0; i < page.size(); i += 4) page[i + 3] = 255;
    GLuint texture = 0;
    genTextures(1, &texture);
    bindTexture(kTexture2D, texture);
    texImage(kTexture2D, 0, GLint(kRGBA8), 1024, 1024, 0, kBGRA, kUnsignedByte, page.data());
    // The default minifying filter needs mipmaps, and only level 0 was uploaded; without this line
    // the texture would be incomplete.
    texParameteri(kTexture2D, kMinFilter, GLint(kNearest));

    GLuint vao = 0, buffer = 0;
    // A core profile has no default vertex array, so one must be bound before the attribute
    // pointers are set.
    genVertexArrays(1, &vao);
    bindVertexArray(vao);
    genBuffers(1, &buffer);
    bindBuffer(kArrayBuffer, buffer);
    // Four vertices of x, y, u, v in strip order: bottom left, bottom right, top left, top right.
    // From -1 to 1 they cover the whole window.
    const float quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    bufferData(kArrayBuffer, sizeof quad, quad, kStaticDraw);
    // A vertex is four floats, 16 bytes: the position starts at byte 0 and the texture coordinates
    // at byte 8.
    attribPointer(0, 2, kFloat, 0, 16, nullptr);
    attribPointer(1, 2, kFloat, 0, 16, reinterpret_cast<const void*>(8));
    enableAttrib(0);
    enableAttrib(1);
    clearColour(0, 0, 0, 1);
    clear(kColourBit);
    enable(kBlend);
    blendFunc(kSrcAlpha, kOneMinusSrcAlpha);
    drawArrays(kTriangleStrip, 0, 4);
    SDL_GL_SwapWindow(window);
    unsigned char pixel[4];
    // Reading a pixel back waits until the drawing commands before it have finished, so the line
    // below isn't printed while the frame is still pending.
    readPixels(0, 0, 1, 1, kRGBA, kUnsignedByte, pixel);
    std::printf("first frame done\n");
    // Output to a pipe is held in a buffer, so without the flush the line could arrive only at
    // exit and the shutdown would be timed too.
    std::fflush(stdout);

    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
