# The desktop application: the built-in configuration, the GTK/WebKit shell, the frontend compiled
# into the executable, build/bin/morvane and its WebDriver-enabled test build
# build/bin/morvane-automation, and their tests.

pkg_check_modules(DESKTOP_DEPS REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libsoup-3.0)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(SHELL_SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

# Settings of the build. The update endpoint is a placeholder in a reserved, never-resolving
# domain until a real one exists; the public key is empty, so no update can verify.
set(MORVANE_UPDATE_ENDPOINT "https://updates.invalid/morvane/latest.json" CACHE STRING
    "HTTPS address of the update manifest")
set(MORVANE_UPDATE_PUBKEY "" CACHE STRING
    "base64 text of the minisign public key that signs releases")
set(MORVANE_UPDATE_INSTALL_MODE "basicUi" CACHE STRING "install mode of the downloaded installer")
set(MORVANE_DEV_SERVER_URL "http://localhost:5173" CACHE STRING
    "address of the frontend development server")

set(desktop_generated ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/config/build_settings.hpp.in
               ${desktop_generated}/config/build_settings.hpp @ONLY)

# ---- The built-in configuration ----
file(GLOB config_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/*.cpp)
add_library(morvane_config STATIC ${config_sources})
target_include_directories(morvane_config PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/core/src
                           PRIVATE ${desktop_generated})
target_link_libraries(morvane_config PUBLIC morvane_base nlohmann_json::nlohmann_json)

# ---- The frontend: npm packages, the Vite build, then brotli into a generated table ----
find_program(NPM_EXECUTABLE npm REQUIRED)
set(frontend_dir ${CMAKE_SOURCE_DIR}/frontend)
set(frontend_out ${CMAKE_BINARY_DIR}/dist/ui)
set(frontend_stamp ${CMAKE_BINARY_DIR}/dist/ui.stamp)
file(GLOB_RECURSE frontend_sources CONFIGURE_DEPENDS
  ${frontend_dir}/src/* ${frontend_dir}/assets/* ${frontend_dir}/public/*)
add_custom_command(
  OUTPUT ${frontend_stamp}
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/embed_assets_frontend.sh ${frontend_dir} ${frontend_out}
  COMMAND ${CMAKE_COMMAND} -E touch ${frontend_stamp}
  DEPENDS ${frontend_sources} ${frontend_dir}/index.html ${frontend_dir}/vite.config.ts
          ${frontend_dir}/package.json ${frontend_dir}/package-lock.json
          ${CMAKE_SOURCE_DIR}/tools/embed_assets_frontend.sh
  COMMENT "Building the frontend with Vite"
  VERBATIM)

add_executable(morvane-embed-assets ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_link_libraries(morvane-embed-assets PRIVATE morvane_base PkgConfig::BROTLI OpenSSL::Crypto)
set_target_properties(morvane-embed-assets PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                      ${CMAKE_BINARY_DIR}/tools)

set(frontend_table ${desktop_generated}/frontend_assets.cpp)
add_custom_command(
  OUTPUT ${frontend_table}
  COMMAND morvane-embed-assets ${frontend_out} ${CMAKE_SOURCE_DIR}/icons/32x32.png ${frontend_table}
  DEPENDS ${frontend_stamp} morvane-embed-assets ${CMAKE_SOURCE_DIR}/icons/32x32.png
  COMMENT "Compressing the frontend into the executable"
  VERBATIM)
add_library(morvane_frontend_assets STATIC ${frontend_table})
target_include_directories(morvane_frontend_assets PRIVATE ${CMAKE_SOURCE_DIR})

# ---- The shell: one library for the shipped program, one for the automation build ----
file(GLOB shell_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/shell/*.cpp)
foreach(variant IN ITEMS morvane_shell morvane_shell_automation)
  add_library(${variant} STATIC ${shell_sources})
  target_include_directories(${variant} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/core/src)
  target_link_libraries(${variant} PUBLIC morvane_config PkgConfig::DESKTOP_DEPS
                        PRIVATE PkgConfig::BROTLI PkgConfig::SHELL_SODIUM)
endforeach()
target_compile_definitions(morvane_shell_automation PRIVATE MORVANE_AUTOMATION=1)

# ---- The answer channel's module, loaded by the web process from the resource folder ----
pkg_check_modules(WEB_PROCESS_DEPS REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(morvane-answer-channel MODULE
            ${CMAKE_SOURCE_DIR}/platform/answer_channel/answer_channel_module.cpp)
target_include_directories(morvane-answer-channel PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(morvane-answer-channel PRIVATE PkgConfig::WEB_PROCESS_DEPS)
set_target_properties(morvane-answer-channel PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/resources/web-process
  CXX_VISIBILITY_PRESET hidden)
foreach(variant IN ITEMS morvane_shell morvane_shell_automation)
  add_dependencies(${variant} morvane-answer-channel)
endforeach()

# ---- Start-up: one library for both executables; each links its own shell ----
file(GLOB app_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
list(REMOVE_ITEM app_sources ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
add_library(morvane_app STATIC ${app_sources})
target_include_directories(morvane_app PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
target_link_libraries(morvane_app PUBLIC morvane_backend morvane_config)

# ---- The executables ----
add_executable(morvane ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(morvane PRIVATE morvane_app morvane_backend morvane_shell morvane_config
                      morvane_frontend_assets)
add_executable(morvane-automation ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(morvane-automation PRIVATE morvane_app morvane_backend
                      morvane_shell_automation morvane_config morvane_frontend_assets)

# ---- Tests ----
file(GLOB desktop_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/desktop_tests/*_test.cpp)
foreach(src IN LISTS desktop_test_sources)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE morvane_app morvane_backend morvane_shell
                        morvane_config morvane_frontend_assets PkgConfig::BROTLI GTest::gtest
                        GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endforeach()

# Real input for the end-to-end checks: drags files onto the window and presses keys in its
# dialogs with XTest events (built when the XTest library is there).
pkg_check_modules(XTST IMPORTED_TARGET xtst x11)
if(XTST_FOUND)
  add_executable(morvane-input-driver ${CMAKE_SOURCE_DIR}/e2e/input_driver.c)
  target_link_libraries(morvane-input-driver PRIVATE PkgConfig::DESKTOP_DEPS PkgConfig::XTST)
  set_target_properties(morvane-input-driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                        ${CMAKE_BINARY_DIR}/tests)
endif()
