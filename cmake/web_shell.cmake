# Writes the page's HTML shell with the game's icon inlined, so that the page stays
# three files. Run as: cmake -DSHELL_IN=... -DSHELL_OUT=... -DICONS=<folder> -P web_shell.cmake
foreach(size 32 128)
  execute_process(COMMAND base64 -w0 ${ICONS}/zirvanel-${size}.png
                  OUTPUT_VARIABLE ZIRVANEL_ICON_${size} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not read the icon ${ICONS}/zirvanel-${size}.png")
  endif()
endforeach()
configure_file(${SHELL_IN} ${SHELL_OUT} @ONLY)
