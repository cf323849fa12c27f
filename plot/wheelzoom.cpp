/*
 * Turns one wheel step into a reload plan per curve and carries it out. plan() decides, for each
 * file curve, whether it reloads, whether it jumps a level and which window it requests, using the
 * direction set by setZoomIn() beforehand. parts() lists the part files those first requests read.
 * reload() runs one planned curve through a loader that the caller supplies.
 */
#include "plot/wheelzoom.h"

#include "recording/loading/recorddata.h"

// An empty plan, or one where every curve is calculated, gives false.
bool WheelZoom::Plan::reloads() const
{
    for (const CurvePlan &c : curves)
        if (c.reload)
            return true;
    return false;
}

std::vector<plotnav::PartRequest> WheelZoom::Plan::parts(const RecordData &data) const
{
    std::vector<plotnav::PartRequest> requests;
    for (const CurvePlan &c : curves) {
        if (c.reload)
            requests.push_back({c.request.stem, data.levelToRead(c.request), c.request.xStart, c.request.xEnd});
    }
    return requests;
}

WheelZoom::Plan WheelZoom::plan(const std::vector<Curve> &curves, double xMin, double xMax, int jumpDecision) const
{
    Plan plan;
    plan.curves.resize(curves.size());
    bool blank = false;
    for (size_t k = 0; k < curves.size(); ++k) {
        const Curve &c = curves[k];
        CurvePlan &p = plan.curves[k];
        if (!c.fromFile)
            continue;
        p.reload = true;
        p.request = c.window;
        p.request.mayGoCoarser = !m_zoomIn;
        const bool shown = c.count > 0 && c.x;
        if (m_zoomIn) {
            if (shown)
                p.points = plotnav::zoomInPoints(c.x, c.count, xMin, xMax);
            p.jump = plotnav::canJumpIn(p.points, jumpDecision);
        } else {
            // The short-circuit on !shown keeps c.x from being read when the curve holds no
            // samples. Such a curve counts as blank, so it forces the reload.
            p.blank = !shown || xMin < c.x[0] || xMax > c.x[c.count - 1];
            blank = blank || p.blank;
            if (shown)
                p.points = {0, c.count};
            p.jump = shown && plotnav::canJumpOut(c.count, jumpDecision);
        }
        p.request.step = !p.jump ? lod::WindowStep::MorePoints
                         : m_zoomIn ? lod::WindowStep::Finer
                                    : lod::WindowStep::Coarser;
    }
    // Out within the samples every curve holds: nothing to load.
    if (!m_zoomIn && !blank) {
        for (CurvePlan &p : plan.curves)
            p.reload = false;
    }
    return plan;
}

std::vector<lod::CurveLoad> WheelZoom::reload(const WindowLoader &load, const CurvePlan &curve)
{
    std::vector<lod::CurveLoad> loads;
    if (!curve.reload)
        return loads;
    loads.push_back(load(curve.request));
    // A jump that loaded nothing falls back to the same window at the MorePoints level, so the
    // curve still gets data.
    if (curve.jump && !loads.back().loaded()) {
        lod::WindowRequest more = curve.request;
        more.step = lod::WindowStep::MorePoints;
        loads.push_back(load(more));
    }
    return loads;
}
