# The cross-built third-party libraries from tools/setup.sh (VELLOMO_DEPS) and
# the ones Debian ships for mingw (zlib, stb_image).
set(VELLOMO_DEPS "" CACHE PATH "Prefix of the cross-built dependencies (tools/setup.sh prints it)")
if(NOT VELLOMO_DEPS OR NOT EXISTS "${VELLOMO_DEPS}/.stamp")
  message(FATAL_ERROR "VELLOMO_DEPS must name a complete dependency prefix; run tools/setup.sh")
endif()

function(vellomo_import name lib)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${VELLOMO_DEPS}/lib/${lib}"
    INTERFACE_INCLUDE_DIRECTORIES "${VELLOMO_DEPS}/include")
endfunction()

vellomo_import(deps::crypto libcrypto.a)
set_property(TARGET deps::crypto PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 bcrypt)
vellomo_import(deps::ssl libssl.a)
set_property(TARGET deps::ssl PROPERTY INTERFACE_LINK_LIBRARIES deps::crypto)
vellomo_import(deps::curl libcurl.a)
set_property(TARGET deps::curl PROPERTY INTERFACE_LINK_LIBRARIES deps::ssl ws2_32 crypt32 bcrypt wldap32 normaliz)
set_property(TARGET deps::curl PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
vellomo_import(deps::jsoncpp libjsoncpp.a)
vellomo_import(deps::cryptopp libcryptopp.a)
vellomo_import(deps::duktape libduktape.a)
vellomo_import(deps::tidy libtidys.a)

add_library(deps::zlib INTERFACE IMPORTED GLOBAL)
set_property(TARGET deps::zlib PROPERTY INTERFACE_LINK_LIBRARIES z)
# stb_image is a header-only library; the implementation is compiled once by
# the render engine.
add_library(deps::stb INTERFACE IMPORTED GLOBAL)
set_property(TARGET deps::stb PROPERTY INTERFACE_INCLUDE_DIRECTORIES /usr/include/stb)

set(GTest_DIR "${VELLOMO_DEPS}/lib/cmake/GTest")
if(VELLOMO_TESTS)
  find_package(GTest REQUIRED CONFIG)
endif()
