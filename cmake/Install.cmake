# Installation of the framework for hosts (cmake --install <build> [--prefix P]).
include(CMakePackageConfigHelpers)

set(ZEL_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZELCapture)

install(TARGETS ZELCapture EXPORT ZELCaptureTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ZELCapture DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(EXPORT ZELCaptureTargets NAMESPACE ZELCapture:: DESTINATION ${ZEL_CMAKE_PACKAGE_DIR})

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ZELCaptureConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ZELCaptureConfig.cmake INSTALL_DESTINATION ${ZEL_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZELCaptureConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZELCaptureConfig.cmake ${CMAKE_BINARY_DIR}/ZELCaptureConfigVersion.cmake
  DESTINATION ${ZEL_CMAKE_PACKAGE_DIR})

# The pkg-config file names its folders from its own prefix, so an installed
# copy can be moved as a whole.
file(RELATIVE_PATH ZEL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZEL_PC_TO_PREFIX "${ZEL_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/zelcapture.pc.in ${CMAKE_BINARY_DIR}/zelcapture.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zelcapture.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
