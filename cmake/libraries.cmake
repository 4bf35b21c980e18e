# The game's libraries, the same for the native build and the web page, each on the
# ones below it alone:
#   zirvanel_rules     the board, the moves, the finish and the players (rules/)
#   zirvanel_computer  the computer players (computer/), on the rules alone
#   zirvanel_protocol  the online game's messages, read and written (server/protocol.cpp),
#                      on the rules' headers alone: shared by the server and its clients
#   zirvanel_core      the rest but the backends and the entry point: the flow of the
#                      game (with the client of online games), its files and its screen
# The 8x8 font (generated/font_cp437.cpp) is written by a command of the includer.
file(GLOB RULES_SOURCES CONFIGURE_DEPENDS rules/*.cpp)
add_library(zirvanel_rules STATIC ${RULES_SOURCES})
target_include_directories(zirvanel_rules PUBLIC ${CMAKE_SOURCE_DIR})

file(GLOB COMPUTER_SOURCES CONFIGURE_DEPENDS computer/*.cpp)
list(FILTER COMPUTER_SOURCES EXCLUDE REGEX "/computer/(engine_main|template_board)\\.cpp$")
add_library(zirvanel_computer STATIC ${COMPUTER_SOURCES})
target_link_libraries(zirvanel_computer PUBLIC zirvanel_rules)

add_library(zirvanel_protocol STATIC ${CMAKE_SOURCE_DIR}/server/protocol.cpp)
target_include_directories(zirvanel_protocol PUBLIC ${CMAKE_SOURCE_DIR})

file(GLOB CORE_SOURCES CONFIGURE_DEPENDS files/*.cpp flow/*.cpp screen/*.cpp)
list(FILTER CORE_SOURCES EXCLUDE REGEX "/flow/main\\.cpp$")
add_library(zirvanel_core STATIC ${CORE_SOURCES} ${CMAKE_BINARY_DIR}/generated/font_cp437.cpp)
target_link_libraries(zirvanel_core PUBLIC zirvanel_computer zirvanel_protocol zirvanel_rules)
