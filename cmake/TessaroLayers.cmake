# The layer graph: what each library stands on (docs/ARCHITECTURE.md draws it). A library links and
# includes only what it stands on, directly or through a library below; the build refuses other links
# (tessaro_library) and the test command refuses other includes (scripts/LayerCheck.cmake). Libraries that
# have no folder yet are allowed for: their rows wait here. The application (app, the program `tessaro`)
# stands on top of all of them and links every library that exists.
set(TESSARO_LAYERS platform core imaging model appkit redaction canvas widgets media shell editors pickers app)
set(TESSARO_STANDS_ON_platform "")
set(TESSARO_STANDS_ON_core platform)
set(TESSARO_STANDS_ON_imaging core)
set(TESSARO_STANDS_ON_model imaging)
set(TESSARO_STANDS_ON_appkit core imaging platform)
set(TESSARO_STANDS_ON_redaction model appkit)
set(TESSARO_STANDS_ON_canvas model redaction appkit)
set(TESSARO_STANDS_ON_widgets appkit)
set(TESSARO_STANDS_ON_media model widgets)
set(TESSARO_STANDS_ON_shell canvas media widgets)
set(TESSARO_STANDS_ON_editors shell)
set(TESSARO_STANDS_ON_pickers editors)
set(TESSARO_STANDS_ON_app shell editors pickers)

# Sets out_var to every layer that layer stands on, directly or not.
function(tessaro_layers_below layer out_var)
  set(_seen "")
  set(_todo ${TESSARO_STANDS_ON_${layer}})
  while(_todo)
    list(POP_FRONT _todo _next)
    if(NOT _next IN_LIST _seen)
      list(APPEND _seen ${_next})
      list(APPEND _todo ${TESSARO_STANDS_ON_${_next}})
    endif()
  endwhile()
  set(${out_var} ${_seen} PARENT_SCOPE)
endfunction()
