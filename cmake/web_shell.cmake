# Writes the page's HTML shell with the game's icon and its first picture (written by
# makefirstpicture) inlined, so that the page stays three files. Run as:
# cmake -DSHELL_IN=... -DSHELL_OUT=... -DICONS=<folder> -DFIRST_PICTURE=<file> -P web_shell.cmake
foreach(size 32 128)
  execute_process(COMMAND base64 -w0 ${ICONS}/zirvanel-${size}.png
                  OUTPUT_VARIABLE ZIRVANEL_ICON_${size} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not read the icon ${ICONS}/zirvanel-${size}.png")
  endif()
endforeach()
file(STRINGS ${FIRST_PICTURE} ZIRVANEL_FIRST_PICTURE LIMIT_COUNT 1)
if(NOT ZIRVANEL_FIRST_PICTURE MATCHES "^#[0-9a-f,#]+ [a-p0-9/]+ [0-9*,]+$")
  message(FATAL_ERROR "${FIRST_PICTURE} holds no picture")
endif()
configure_file(${SHELL_IN} ${SHELL_OUT} @ONLY)
