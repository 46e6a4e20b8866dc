# Sources of the expression language, kept apart from the rest of the table
# engine's list (CMakeLists.txt beside this file).
set(EXPRESSION_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/expression.h
)
