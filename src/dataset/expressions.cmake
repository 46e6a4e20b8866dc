# Sources of the expression language, kept apart from the rest of the table
# engine's list (CMakeLists.txt beside this file).
set(EXPRESSION_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/expression.h
    ${CMAKE_CURRENT_LIST_DIR}/expression_lexer.h
    ${CMAKE_CURRENT_LIST_DIR}/expression_lexer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/expression_filter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/expression_aggregate.cpp
)
