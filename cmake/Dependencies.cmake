# Every library the build links, from Debian's packages (scripts/install-deps installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(FFI REQUIRED IMPORTED_TARGET libffi)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(APR REQUIRED IMPORTED_TARGET apr-1)
pkg_check_modules(APRUTIL REQUIRED IMPORTED_TARGET apr-util-1)
pkg_check_modules(SASL REQUIRED IMPORTED_TARGET libsasl2)
pkg_check_modules(SVN REQUIRED IMPORTED_TARGET libsvn_client libsvn_wc libsvn_ra libsvn_repos libsvn_fs libsvn_delta libsvn_diff
                  libsvn_subr)

# Subversion, APR and SASL for the server's own code. The Subversion 1.7 entry points the server
# calls are kept as compatibility functions in 1.14 and marked deprecated there.
add_library(svn_deps INTERFACE)
target_link_libraries(svn_deps INTERFACE PkgConfig::SVN PkgConfig::APR PkgConfig::APRUTIL PkgConfig::SASL)
target_compile_options(svn_deps INTERFACE -Wno-deprecated-declarations)
