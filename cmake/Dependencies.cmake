# Every library the runner uses is looked up here, even before code uses it,
# so that a missing install step fails the configure step at once. Each one
# becomes its own target, linked only into the layer that owns it
# (src/CMakeLists.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# wf_pkg(<name> <module>...): the pkg-config modules as the target wf::<name>.
function(wf_pkg name)
  pkg_check_modules(WF_PKG_${name} REQUIRED IMPORTED_TARGET ${ARGN})
  add_library(wf::${name} ALIAS PkgConfig::WF_PKG_${name})
endfunction()

# The operating system's interfaces: only src/platform links them.
wf_pkg(sdl2 sdl2)
wf_pkg(gl gl)
wf_pkg(egl egl)
wf_pkg(curl libcurl)
wf_pkg(ffi libffi)

# Formats, each linked into the folder that owns the format.
wf_pkg(zlib zlib)
wf_pkg(png libpng)
wf_pkg(jpeg libjpeg)
wf_pkg(zip libzip)
wf_pkg(json json-c)
wf_pkg(freetype freetype2)
wf_pkg(shaderlibs glslang spirv-cross-c-shared)
wf_pkg(vorbis vorbisidec ogg)
wf_pkg(openal openal freealut)
wf_pkg(mpg123 libmpg123)

# giflib and Box2D ship no pkg-config file.
find_library(GIF_LIBRARY NAMES gif REQUIRED)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
add_library(wf_gif INTERFACE)
target_link_libraries(wf_gif INTERFACE ${GIF_LIBRARY})
target_include_directories(wf_gif INTERFACE ${GIF_INCLUDE_DIR})
add_library(wf::gif ALIAS wf_gif)
find_package(box2d REQUIRED)

# glslang's SPIR-V writer, its default limits and the SPIR-V tools it calls
# ship no pkg-config entry; the writer goes in front of glslang on the line.
find_library(GLSLANG_SPIRV_LIBRARY SPIRV REQUIRED)
find_library(GLSLANG_LIMITS_LIBRARY glslang-default-resource-limits REQUIRED)
find_library(SPIRV_TOOLS_OPT_LIBRARY SPIRV-Tools-opt REQUIRED)
find_library(SPIRV_TOOLS_LIBRARY SPIRV-Tools REQUIRED)
add_library(wf_shaders INTERFACE)
target_link_libraries(wf_shaders INTERFACE ${GLSLANG_SPIRV_LIBRARY} ${GLSLANG_LIMITS_LIBRARY}
                      PkgConfig::WF_PKG_shaderlibs ${SPIRV_TOOLS_OPT_LIBRARY} ${SPIRV_TOOLS_LIBRARY})
add_library(wf::shaders ALIAS wf_shaders)

if(WF_TESTS)
  find_package(GTest REQUIRED)
endif()
if(WF_BENCH OR WF_TESTS)
  find_package(benchmark REQUIRED)
endif()
