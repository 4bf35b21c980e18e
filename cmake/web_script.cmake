# Names the program's script by its version in the page: the tag that loads it becomes a
# call to the page's head, which loads index.js?v=<version> once the page has been read
# (web/shell.html). A service worker takes a file so named from its cache without asking
# the host, where the browser keeps the script compiled; a new version of the page names
# another. Run after the link as:
# cmake -DPAGE=<folder holding index.html and index.js> -P web_script.cmake
set(tag "<script async type=\"text/javascript\" src=\"index.js\"></script>")
file(READ ${PAGE}/index.html html)

# Emscripten's file system learns that a name is free by a lookup that throws, caught
# at once: a dozen of them as the runtime makes its folders, before the first picture.
# Each throw has the browser work out where it happened, which for a script compiled
# from the browser's cache means reading the whole script again (about 3 ms). The check
# of a name before it is made looks in the table of names instead, as the lookup does
# first, without throwing. Left as it is, with a warning, by a runtime written otherwise.
file(READ ${PAGE}/index.js script)
set(throwing "try{var node=FS.lookupNode(dir,name);return 20}catch(e){}")
set(looking "for(var node=FS.nameTable[FS.hashName(dir.id,name)];node;node=node.name_next){if(node.parent.id===dir.id&&node.name===name)return 20}")
string(FIND "${script}" "${throwing}" found)
if(found EQUAL -1)
  message(WARNING "index.js: emscripten's check of a free name is not the one expected; left as it is")
else()
  string(REPLACE "${throwing}" "${looking}" script "${script}")
  file(WRITE ${PAGE}/index.js "${script}")
endif()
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
