# The window embeds the fixed-size icons. An object library, linked straight
# into the executable, keeps the linker from dropping the resource's
# self-registration.
qt_add_resources(tolumbraIconSources ${PROJECT_SOURCE_DIR}/data/icon.qrc)
add_library(tolumbra_icon OBJECT ${tolumbraIconSources})
target_link_libraries(tolumbra_icon PRIVATE Qt6::Core)
