# Through pkg-config: Debian's libzip CMake package names tools (zipcmp) that libzip-dev
# does not install, and fails to load without them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(Libzip::Libzip ALIAS PkgConfig::LIBZIP)
find_package(ZLIB REQUIRED)
# ISA-L's inflate reads the backups' deflated entries (libisal-dev).
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
add_library(Isal::Isal ALIAS PkgConfig::ISAL)
