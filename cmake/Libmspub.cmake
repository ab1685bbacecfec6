# The document reader library: the project's own build of libmspub (Debian's source with the
# patches in patches/libmspub), linked statically, so the program needs no system libmspub.
# scripts/libmspub.sh builds it once into a cache outside the checkout and prints where;
# ORRINDALE_LIBMSPUB_PREFIX names a build made elsewhere. The Windows build takes it from
# scripts/windows-deps.sh (src/office/publisher).
set(ORRINDALE_LIBMSPUB_PREFIX "" CACHE PATH "A prefix holding the project's libmspub build")
if(WIN32)
    return()
endif()

set(libmspub_script ${PROJECT_SOURCE_DIR}/scripts/libmspub.sh)
file(GLOB libmspub_patches CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/patches/libmspub/*.patch)
# A change of the patches or the build steps configures again, which builds the new library.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${libmspub_script} ${PROJECT_SOURCE_DIR}/scripts/debian-sources.sh ${libmspub_patches})
set(libmspub_prefix "${ORRINDALE_LIBMSPUB_PREFIX}")
if(NOT libmspub_prefix)
    message(STATUS "Finding or building libmspub with the project's patches (scripts/libmspub.sh)")
    execute_process(COMMAND bash ${libmspub_script}
        OUTPUT_VARIABLE libmspub_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE libmspub_status)
    if(NOT libmspub_status EQUAL 0 OR NOT EXISTS "${libmspub_prefix}/lib/pkgconfig/libmspub-0.1.pc")
        message(FATAL_ERROR "scripts/libmspub.sh could not build libmspub (see its messages above)")
    endif()
endif()
message(STATUS "libmspub: ${libmspub_prefix}")
set(ORRINDALE_LIBMSPUB_BUILD "${libmspub_prefix}")

# Only this build's libmspub-0.1.pc is found; librevenge, ICU and zlib from the system.
set(saved_pkg_config_path "$ENV{PKG_CONFIG_PATH}")
set(ENV{PKG_CONFIG_PATH} "${libmspub_prefix}/lib/pkgconfig")
# pkg-config's answers are cached by module names alone: a new build (the patches changed) must
# be asked again, or the headers would still come from the old one.
if(NOT "${libmspub_prefix}" STREQUAL "${ORRINDALE_LIBMSPUB_CHECKED}")
    unset(__pkg_config_checked_ORRINDALE_LIBMSPUB CACHE)
endif()
pkg_check_modules(ORRINDALE_LIBMSPUB REQUIRED libmspub-0.1 librevenge-0.0 librevenge-stream-0.0)
set(ORRINDALE_LIBMSPUB_CHECKED "${libmspub_prefix}" CACHE INTERNAL "the build pkg-config was asked about")
set(ENV{PKG_CONFIG_PATH} "${saved_pkg_config_path}")
add_library(orrindale_libmspub INTERFACE)
target_include_directories(orrindale_libmspub SYSTEM INTERFACE ${ORRINDALE_LIBMSPUB_STATIC_INCLUDE_DIRS})
# The static library itself, then what it needs (librevenge shared, ICU, zlib).
target_link_libraries(orrindale_libmspub INTERFACE
    ${libmspub_prefix}/lib/libmspub-0.1.a ${ORRINDALE_LIBMSPUB_STATIC_LDFLAGS})
