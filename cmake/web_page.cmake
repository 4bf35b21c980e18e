# The game as a web page, built with emscripten (web/build.sh configures it): the core
# and the browser backend, no SDL2, GoogleTest, libpng or zlib. The font generator and
# the icon painter are built for the build machine and run there, and so is the game
# itself up to its first picture, which the page draws while the program loads. The page is
# index.html, the program's script index.js, index.wasm, and the service worker that
# keeps them for playing offline, in the build folder's page/.

# emcc's JavaScript passes need acorn, which a node from outside Debian does not find.
set(WEB_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_COMPILER_LAUNCHER ${WEB_ENV})
set(CMAKE_CXX_LINKER_LAUNCHER ${WEB_ENV})

include(ExternalProject)
set(HOST_TOOLS ${CMAKE_BINARY_DIR}/host-tools)
ExternalProject_Add(host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/host-tools
  BINARY_DIR ${HOST_TOOLS}
  CMAKE_ARGS -DZIRVANEL_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${HOST_TOOLS}/makefont ${HOST_TOOLS}/makeicon ${HOST_TOOLS}/makefirstpicture)

set(ZIRVANEL_CONSOLE_FONT "/usr/share/consolefonts/Lat15-VGA8.psf.gz" CACHE FILEPATH "8x8 PSF console font the glyphs come from")
set(ZIRVANEL_FALLBACK_FONT "/usr/share/consolefonts/Uni2-VGA8.psf.gz" CACHE FILEPATH "8x8 PSF console font for the symbols the first one lacks")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/font_cp437.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${HOST_TOOLS}/makefont ${ZIRVANEL_CONSOLE_FONT} ${ZIRVANEL_FALLBACK_FONT} ${CMAKE_BINARY_DIR}/generated/font_cp437.cpp
  DEPENDS host_tools ${HOST_TOOLS}/makefont ${ZIRVANEL_CONSOLE_FONT} ${ZIRVANEL_FALLBACK_FONT}
  COMMENT "Deriving the 8x8 code page 437 font")

set(WEB_SHELL ${CMAKE_BINARY_DIR}/shell.html)
add_custom_command(
  OUTPUT ${WEB_SHELL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
  COMMAND ${HOST_TOOLS}/makeicon ${CMAKE_BINARY_DIR}/icons
  COMMAND ${HOST_TOOLS}/makefirstpicture ${CMAKE_BINARY_DIR}/first-picture.txt
  COMMAND ${CMAKE_COMMAND} -DSHELL_IN=${CMAKE_SOURCE_DIR}/web/shell.html -DSHELL_OUT=${WEB_SHELL}
          -DICONS=${CMAKE_BINARY_DIR}/icons -DFIRST_PICTURE=${CMAKE_BINARY_DIR}/first-picture.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/web_shell.cmake
  DEPENDS host_tools ${HOST_TOOLS}/makeicon ${HOST_TOOLS}/makefirstpicture ${CMAKE_SOURCE_DIR}/web/shell.html
          ${CMAKE_SOURCE_DIR}/cmake/web_shell.cmake
  COMMENT "Writing the page with the game's icon and its first picture")
add_custom_target(web_shell DEPENDS ${WEB_SHELL})

include(cmake/libraries.cmake)

configure_file(${CMAKE_SOURCE_DIR}/web/service-worker.js ${CMAKE_BINARY_DIR}/page/service-worker.js COPYONLY)

# The QR codes of the invitation links: Debian's JavaScript encoder, bundled into the page.
set(ZIRVANEL_QR_ENCODER "/usr/share/javascript/qrcode-generator/qrcode.js" CACHE FILEPATH
    "the QR code encoder of Debian's node-qrcode-generator")
if(NOT EXISTS ${ZIRVANEL_QR_ENCODER})
  message(FATAL_ERROR "qrcode.js is missing: install Debian's node-qrcode-generator package")
endif()

set(WEB_FILES ${CMAKE_SOURCE_DIR}/web/page.js ${CMAKE_SOURCE_DIR}/data/ZIRVAN2.IND ${ZIRVANEL_QR_ENCODER})
file(GLOB WEB_BACKEND_SOURCES CONFIGURE_DEPENDS screen/web/*.cpp)
add_executable(zirvanel flow/main.cpp ${WEB_BACKEND_SOURCES})
target_link_libraries(zirvanel PRIVATE zirvanel_core)
add_dependencies(zirvanel web_shell zirvanel_version)
target_include_directories(zirvanel PRIVATE ${CMAKE_BINARY_DIR})
set_target_properties(zirvanel PROPERTIES
  OUTPUT_NAME index SUFFIX .html
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/page
  LINK_DEPENDS "${WEB_SHELL};${WEB_FILES}")
# The game's waits become yields to the browser (asyncify; wasm exceptions would crash
# its optimizer). The game calls no function through a pointer on its way to a wait
# (the core has none), so only the direct callers of the waits are rewritten for them,
# which leaves the code a sixth smaller and quicker to compile and run. The saved games
# need IDBFS and the FS object in web/page.js, online play emscripten's WebSocket API.
# The HTML minifier is left out: it crashes on this machine's emscripten. The memory
# grows with the canvas's pixels on a large screen (screen/web/scale.cpp). (Two
# --pre-js each kept whole: CMake would merge them.)
target_link_options(zirvanel PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_IGNORE_INDIRECT=1
  -sENVIRONMENT=web -sINITIAL_MEMORY=16MB -sALLOW_MEMORY_GROWTH=1
  -lidbfs.js -lwebsocket.js -sEXPORTED_RUNTIME_METHODS=FS
  -sMINIFY_HTML=0
  --shell-file ${WEB_SHELL}
  "SHELL:--pre-js ${ZIRVANEL_QR_ENCODER}"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/page.js"
  --embed-file ${CMAKE_SOURCE_DIR}/data/ZIRVAN2.IND@/modele/ZIRVAN2.IND)
add_custom_command(TARGET zirvanel POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_BINARY_DIR}/page -P ${CMAKE_SOURCE_DIR}/cmake/web_script.cmake
  COMMENT "Naming the program's script by its version in the page")
