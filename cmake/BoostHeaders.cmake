# Boost.Beast and Boost.Asio, header-only, from Debian's libboost-dev: the
# metrics endpoint's HTTP server, the same code on Linux and Windows. The
# cross build for Windows uses the same headers: a directory of the build
# tree holds only a link to /usr/include/boost, so that the cross compiler
# sees Boost and not the build machine's C library headers beside it.
#
#   boost_http   (INTERFACE) the include directory, the definitions, the
#                system libraries (threads; on Windows ws2_32, mswsock)

find_path(VEXMOOR_BOOST_INCLUDE_DIR boost/beast.hpp
  PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VEXMOOR_BOOST_INCLUDE_DIR)
  message(FATAL_ERROR "Boost.Beast is missing: install libboost-dev (scripts/install-deps)")
endif()

set(_vexmoor_boost_root ${CMAKE_BINARY_DIR}/include/boost-headers)
if(NOT EXISTS ${_vexmoor_boost_root}/boost)
  file(MAKE_DIRECTORY ${_vexmoor_boost_root})
  file(CREATE_LINK ${VEXMOOR_BOOST_INCLUDE_DIR}/boost ${_vexmoor_boost_root}/boost SYMBOLIC)
endif()

add_library(boost_http INTERFACE)
target_include_directories(boost_http SYSTEM INTERFACE ${_vexmoor_boost_root})
# No coroutines are used, and Boost 1.74's awaitable.hpp does not compile as
# C++20 with mingw-w64's library; std::string_view in Beast's interfaces.
target_compile_definitions(boost_http INTERFACE
  BOOST_ASIO_DISABLE_CO_AWAIT BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)
find_package(Threads REQUIRED)
target_link_libraries(boost_http INTERFACE Threads::Threads)
if(WIN32)
  # Windows 7's API and up.
  target_compile_definitions(boost_http INTERFACE _WIN32_WINNT=0x0601)
  target_link_libraries(boost_http INTERFACE ws2_32 mswsock)
endif()
