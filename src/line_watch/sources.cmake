# The line watch's source files, written once for the kit's build (CMakeLists.txt beside this
# file) and for the clang fuzz project (tests/fuzz), which compiles them with its own flags.
set(LINE_WATCH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/modem_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_sample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cycle_tracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/alarms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_plot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metrics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metrics_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/live_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watch_step.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tallyr_results.cpp)

# The /metrics server, one of two: prometheus-cpp's registry and serializer where the build has
# that library (Linux), else the exposition text the metrics file holds (Windows, the fuzz
# project). Both answer HTTP with the kit's own responder (metrics_http.cpp).
set(LINE_WATCH_PROMETHEUS_SERVER ${CMAKE_CURRENT_LIST_DIR}/metrics_server_prometheus.cpp)
set(LINE_WATCH_TEXT_SERVER ${CMAKE_CURRENT_LIST_DIR}/metrics_server_socket.cpp)
