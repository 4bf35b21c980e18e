# The game's version, worked out at every build from the commit it is built from, and
# the files that show it. Run by the build (target zirvanel_version) as
#   cmake -DSource=<source tree> -DBinary=<build folder> -DRelease=<release number>
#         -DAppId=<the software-centre id, empty for the web page> -P version.cmake
#
# A commit tagged v<release> is that release: "1.0". Any other commit comes after the
# release it builds on, and its commit time and short hash follow the release number:
# "1.0+git20261224.101500.abc1234", which apt orders after 1.0, before 1.1, and by
# commit time among themselves. Without git the version is the release number, or
# what ZIRVANEL_VERSION in the environment says. The date that goes with it is the
# commit's (in UTC), else that of SOURCE_DATE_EPOCH, else today's.
#
# Every output is written only when its text changes, so that a build with nothing new
# rebuilds nothing.
cmake_minimum_required(VERSION 3.25)

set(version "$ENV{ZIRVANEL_VERSION}")
set(date "")
find_program(git git)
if(git AND EXISTS "${Source}/.git")
  execute_process(COMMAND "${git}" -C "${Source}" describe --tags --exact-match --match "v${Release}" HEAD
                  RESULT_VARIABLE tagged OUTPUT_QUIET ERROR_QUIET)
  set(ENV{TZ} UTC)
  execute_process(COMMAND "${git}" -C "${Source}" log -1 --format=%cd.%h --date=format-local:%Y%m%d.%H%M%S
                  RESULT_VARIABLE logged OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND "${git}" -C "${Source}" log -1 --format=%cd --date=format-local:%Y-%m-%d
                  OUTPUT_VARIABLE commitDate OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(logged EQUAL 0 AND stamp MATCHES "^[0-9]+\\.[0-9]+\\.[0-9a-f]+$")
    set(date "${commitDate}")
    if(version STREQUAL "")
      if(tagged EQUAL 0)
        set(version "${Release}")
      else()
        set(version "${Release}+git${stamp}")
      endif()
    endif()
  endif()
endif()
if(version STREQUAL "")
  set(version "${Release}")
endif()
if(date STREQUAL "")
  string(TIMESTAMP date "%Y-%m-%d" UTC)
endif()

set(ZIRVANEL_VERSION "${version}")
set(ZIRVANEL_DATE "${date}")
set(ZIRVANEL_APP_ID "${AppId}")
function(write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()
write_if_changed("${Binary}/generated/version.h" "\
// Written by the build (cmake/version.cmake): the version of the commit built.
#pragma once

constexpr const char* ZirvanelVersion = \"${version}\";
")
# Read by cpack, which names the package after it.
write_if_changed("${Binary}/generated/version.cmake" "set(CPACK_PACKAGE_VERSION \"${version}\")\n")
# What the native build installs (the web page's build gives no AppId).
if(NOT AppId STREQUAL "")
  configure_file("${Source}/packaging/zirvanel.6" "${Binary}/packaging/zirvanel.6" @ONLY)
  configure_file("${Source}/packaging/zirvanel-server.6" "${Binary}/packaging/zirvanel-server.6" @ONLY)
  configure_file("${Source}/packaging/zirvanel.metainfo.xml.in" "${Binary}/packaging/${AppId}.metainfo.xml" @ONLY)
endif()
