# Map drawing: the map arithmetic (plain numbers, part of the shape store so
# that code without Gui can fit and zoom viewports) and, with Gui, the layered
# image, the shape and legend layers and the font map.
target_sources(velmarin_carto PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/maparith.cpp ${CMAKE_CURRENT_LIST_DIR}/maparith.h
)
if(VELMARIN_GUI)
    add_library(velmarin_carto_render STATIC
        fontmap.cpp fontmap.h
        layeredimage.cpp layeredimage.h
        legendlayer.cpp legendlayer.h
        paintinfo.h
        painterstate.h
        shapedraw.cpp shapedraw.h
        shapehittest.cpp shapehittest.h
        shapelayer.cpp shapelayer.h
        spanband.cpp spanband.h
        spanraster.cpp spanraster.h
        thematicmap.cpp thematicmap.h
    )
    target_link_libraries(velmarin_carto_render PUBLIC velmarin_carto velmarin_results Qt6::Gui)
endif()
