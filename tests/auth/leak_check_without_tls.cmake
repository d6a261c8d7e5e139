# Included by CTest after the discovered tests of this directory (ASan build only).
set_tests_properties(SvnServeLogins.CachedCredentialsWhereTheConfigurationAllowsThem
                     PROPERTIES ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=string_append::use_tls=0")
