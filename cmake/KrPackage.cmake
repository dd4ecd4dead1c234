# What `cmake --install` gives another library: the plug-in, the stand-in host library it links
# against, the headers that a library deriving a refactoring from ModelXform and running
# MdlXform_LUT includes, and the package that `find_package(kr_qor)` reads. Both libraries and
# all headers go below one prefix; the headers keep the folders they are included by.
include(CMakePackageConfigHelpers)

# The refactoring base with the component queries, the lookup-table refactoring, and the
# creator that builds the context a refactoring runs on.
set(KR_QOR_PUBLIC_HEADERS
    creator/options.h
    creator/qor_creator.h
    lut/lut_port_parameter.h
    lut/mdl_xform_lut.h
    support/export.h
    support/free_names.h
    xform/block_param.h
    xform/model_xform.h
    xform/queries.h)
# The host headers that those include, and no others.
set(KR_QOR_HOST_HEADERS
    engine/block_type.h
    engine/engine_commands.h
    services/ustring.h)

set(KR_QOR_INCLUDE_DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kr_qor)
set(KR_QOR_PACKAGE_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kr_qor)

function(kr_install_headers root)
  foreach(header IN LISTS ARGN)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${root}/${header} DESTINATION ${KR_QOR_INCLUDE_DESTINATION}/${folder})
  endforeach()
endfunction()
kr_install_headers(${PROJECT_SOURCE_DIR}/src ${KR_QOR_PUBLIC_HEADERS})
kr_install_headers(${PROJECT_SOURCE_DIR}/host ${KR_QOR_HOST_HEADERS})

set_target_properties(kr_host PROPERTIES EXPORT_NAME host)
install(TARGETS kr_qor_creator kr_host EXPORT kr_qor_targets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT kr_qor_targets NAMESPACE kr_qor:: DESTINATION ${KR_QOR_PACKAGE_DESTINATION})

# A sanitized build makes sanitized libraries; a program that links them needs the runtime first.
set(KR_QOR_SANITIZED ${KRQOR_SANITIZE})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kr_qorConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/kr_qorConfig.cmake
                              INSTALL_DESTINATION ${KR_QOR_PACKAGE_DESTINATION})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kr_qorConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kr_qorConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/kr_qorConfigVersion.cmake
        DESTINATION ${KR_QOR_PACKAGE_DESTINATION})
