# Plot replot benchmark. include() it from bench/CMakeLists.txt, or inject it
# with -DCMAKE_PROJECT_INCLUDE (as bench/plot_bench.sh does).
add_executable(plot_replot_bench ${CMAKE_CURRENT_LIST_DIR}/plot_replot_bench.cpp)
set_target_properties(plot_replot_bench PROPERTIES CXX_STANDARD 17
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_libraries(plot_replot_bench PRIVATE evrin_plot)
