# The medium builder as a program of the build machine itself (Linux and the like): the shared
# part of the engine, the system services of a POSIX system, and nothing of the windows. It
# writes the same bytes as MakeMedium.exe; `cmake --install` puts it under a prefix with the
# Setup.exe it puts on a medium.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
target_link_libraries(zstd PUBLIC Threads::Threads)

add_library(builder STATIC
  ${builder_sources}
  engine/platform/file_services_posix.cpp
  engine/platform/locale_number_posix.cpp
  engine/platform/sha256_posix.cpp
  engine/platform/system_message_posix.cpp
  engine/platform/text_encoding_posix.cpp
)
target_link_libraries(builder PUBLIC zstd PkgConfig::NETTLE)
target_include_directories(builder PUBLIC ${CMAKE_BINARY_DIR}/generated)

add_executable(makemedium app/make_medium_posix.cpp app/make_medium.cpp)
target_link_libraries(makemedium PRIVATE builder)
set_target_properties(makemedium PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(makemedium PRIVATE -Wl,--gc-sections -s)

# The Setup.exe of the Windows build, which the builder carries onto every medium.
set(ZELPH_SETUP_PROGRAM "" CACHE FILEPATH "The Setup.exe that makemedium puts on a medium")
include(GNUInstallDirs)
install(TARGETS makemedium RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(ZELPH_SETUP_PROGRAM)
  install(FILES ${ZELPH_SETUP_PROGRAM} DESTINATION ${CMAKE_INSTALL_DATADIR}/zelph)
endif()
