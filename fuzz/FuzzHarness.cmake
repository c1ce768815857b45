# The invariant-checking harnesses of the fuzz targets, shared with the corpus replay test
# (tests/fuzz), which builds them with the normal compiler.
include_guard(GLOBAL)

add_library(scrivana_fuzz_harness STATIC
    ${CMAKE_CURRENT_LIST_DIR}/CorrectionFileHarness.cpp ${CMAKE_CURRENT_LIST_DIR}/CorrectionFileHarness.h
    ${CMAKE_CURRENT_LIST_DIR}/GestureEngineHarness.cpp ${CMAKE_CURRENT_LIST_DIR}/GestureEngineHarness.h
    ${CMAKE_CURRENT_LIST_DIR}/GuardedBuffer.cpp ${CMAKE_CURRENT_LIST_DIR}/GuardedBuffer.h
    ${CMAKE_CURRENT_LIST_DIR}/PacketCaptureHarness.cpp ${CMAKE_CURRENT_LIST_DIR}/PacketCaptureHarness.h
    ${CMAKE_CURRENT_LIST_DIR}/TrackerFileHarness.cpp ${CMAKE_CURRENT_LIST_DIR}/TrackerFileHarness.h
    ${CMAKE_CURRENT_LIST_DIR}/TuioInvariantListener.cpp ${CMAKE_CURRENT_LIST_DIR}/TuioInvariantListener.h
    ${CMAKE_CURRENT_LIST_DIR}/TuioPacketHarness.cpp ${CMAKE_CURRENT_LIST_DIR}/TuioPacketHarness.h
    ${CMAKE_CURRENT_LIST_DIR}/TuioRecordingHarness.cpp ${CMAKE_CURRENT_LIST_DIR}/TuioRecordingHarness.h
)
set_target_properties(scrivana_fuzz_harness PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_include_directories(scrivana_fuzz_harness PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(scrivana_fuzz_harness
    PUBLIC scrivana_tuio scrivana_gestures scrivana_inspect scrivana_calibration scrivana_report Qt6::Widgets
    PRIVATE scrivana_options)
