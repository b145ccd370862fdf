-- ardour7-lua new-session.lua DIR NAME RATE BLOCK
-- A new session holding one mono track, "phrase", whose two outputs feed the
-- master bus. Its region is written into the session file afterwards
-- (session.py place): Ardour 7.3's Lua has no way to import audio.
local dir, name, rate, block = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4])
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_device_name("Silence")
backend:set_buffer_size(block)
local session = create_session(dir, name, rate)
assert(session, "create_session failed")
local tracks = session:new_audio_track(1, 2, nil, 1, "phrase", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
assert(tracks:size() == 1, "no track made")
-- Ardour connects new tracks in a thread of its own, which may not have run by
-- the time the session is saved: connect the track to the master bus here.
local track, master = tracks:front(), session:master_out()
for c = 0, 1 do
    local from, to = track:output():audio(c), master:input():audio(c)
    if not from:connected_to(to:name()) then
        assert(from:connect(to:name()) == 0, "could not connect the track to the master bus")
    end
    assert(from:connected_to(to:name()), "the track is not connected to the master bus")
end
assert(session:save_state("", false, false, false, false, false) == 0, "save_state failed")
close_session()
io.stderr:write("daw: session made\n")
