#pragma once

// The wheel zoom's reload, without a window: which curves a step reloads and
// at which level, and the loads themselves. The parts read ahead during the
// pause and the reload after it come from the same plan, so the parts parsed
// ahead are the parts then loaded.

#include "plot/plotnavigation.h"
#include "recording/loading/levelloading.h"

#include <functional>
#include <vector>

class RecordData;

class WheelZoom
{
public:
    // One curve as the step finds it.
    struct Curve
    {
        bool fromFile = false;     // calculated curves are never reloaded
        const double *x = nullptr; // the loaded samples' times, ascending
        int count = 0;
        lod::WindowRequest window; // the curve's window with the margins; its step is the plan's
    };

    // What the step does with one curve.
    struct CurvePlan
    {
        bool reload = false;
        // One level finer (in) or coarser (out) first; when that does not
        // move, the level MorePoints finds.
        bool jump = false;
        // Zoom out: the window reaches past the samples, or there are none.
        bool blank = false;
        // The samples the jump was decided on; last -1: none.
        plotnav::WindowPoints points;
        lod::WindowRequest request; // the first load
    };

    struct Plan
    {
        std::vector<CurvePlan> curves; // one per curve, in order
        bool reloads() const;
        // The parts the first loads read: the reload parses them before it
        // loads, the pause parses them ahead.
        std::vector<plotnav::PartRequest> parts(const RecordData &data) const;
    };

    bool zoomIn() const { return m_zoomIn; }
    void setZoomIn(bool in) { m_zoomIn = in; }

    // A zoom in reloads every file curve and jumps those that show at most
    // jumpDecision samples of the window; a zoom out reloads only when a
    // curve leaves part of the window blank, and then every file curve,
    // jumping those that hold more than jumpDecision samples.
    Plan plan(const std::vector<Curve> &curves, double xMin, double xMax, int jumpDecision) const;

    // Loads a window of a curve from the recording's part files.
    using WindowLoader = std::function<lod::CurveLoad(const lod::WindowRequest &)>;
    // The loads of one planned curve, in order: the first load, then, after a
    // jump that did not load, the window at the level MorePoints finds.
    static std::vector<lod::CurveLoad> reload(const WindowLoader &load, const CurvePlan &curve);

private:
    bool m_zoomIn = false;
};
