# Puts the program's script into the page itself, in place of the tag that loads it, so
# that the page comes with its script in one answer and can keep a copy of itself for
# playing offline without asking for it again (web/page.js). Run after the link as:
# cmake -DPAGE=<folder holding index.html and index.js> -P web_inline.cmake
set(tag "<script async type=\"text/javascript\" src=\"index.js\"></script>")
file(READ ${PAGE}/index.html html)
file(READ ${PAGE}/index.js script)
string(FIND "${html}" "${tag}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE}/index.html has no tag loading index.js")
endif()
# Inside a script element these would end it early or change how the rest is read.
string(TOLOWER "${script}" lower)
foreach(breaker "</script" "<!--" "<script")
  string(FIND "${lower}" "${breaker}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "index.js holds \"${breaker}\", which cannot stand inside the page")
  endif()
endforeach()
string(REPLACE "${tag}" "<script>\n${script}</script>" html "${html}")
file(WRITE ${PAGE}/index.html "${html}")
file(REMOVE ${PAGE}/index.js)
