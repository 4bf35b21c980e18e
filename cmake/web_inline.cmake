# Names the program's script by its version in the page: the tag that loads it becomes a
# call to the page's head, which loads index.js?v=<version> once the page has been read
# (web/shell.html). A service worker takes a file so named from its cache without asking
# the host, where the browser keeps the script compiled; a new version of the page names
# another. Run after the link as:
# cmake -DPAGE=<folder holding index.html and index.js> -P web_inline.cmake
set(tag "<script async type=\"text/javascript\" src=\"index.js\"></script>")
file(READ ${PAGE}/index.html html)
file(SHA256 ${PAGE}/index.js version)
string(SUBSTRING "${version}" 0 16 version)
string(FIND "${html}" "${tag}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE}/index.html has no tag loading index.js")
endif()
string(FIND "${html}" "%ZIRVANEL_SCRIPT%" named)
if(named EQUAL -1)
  message(FATAL_ERROR "${PAGE}/index.html does not name its script")
endif()
string(REPLACE "${tag}" "<script>Module.zirvanelStart.run();</script>" html "${html}")
string(REPLACE "%ZIRVANEL_SCRIPT%" "index.js?v=${version}" html "${html}")
file(WRITE ${PAGE}/index.html "${html}")
