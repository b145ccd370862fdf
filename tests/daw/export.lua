-- ardour7-lua export.lua DIR NAME BLOCK PRESET_ID FOLDER FILE
-- Opens the session, prints the input controls of the first plug-in on the
-- track "phrase" as they came back ("control<TAB>label<TAB>value") and the
-- latency it reports ("latency<TAB>samples"), and exports its session range from the master bus into
-- FOLDER/FILE.wav with the export preset PRESET_ID (32-bit float WAV), the
-- way Ardour's export dialog does. Prints "exported" once the export has
-- finished and reported success; Ardour may still abort after that, while it
-- tears the session down, which the caller treats as an aborted run.
local dir, name, block, presetId, folder, file = arg[1], arg[2], tonumber(arg[3]), arg[4], arg[5], arg[6]
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_device_name("Silence")
backend:set_buffer_size(block)
local session = load_session(dir, name)
assert(session, "load_session failed")
local route = session:route_by_name("phrase")
assert(not route:isnil(), "no track 'phrase'")
local processor = route:nth_plugin(0)
if not processor:isnil() then
    local insert = processor:to_insert()
    local plugin = insert:plugin(0)
    for j = 0, plugin:parameter_count() - 1 do
        if plugin:parameter_is_input(j) and plugin:parameter_is_control(j) then
            local _, t = plugin:get_parameter_descriptor(j, ARDOUR.ParameterDescriptor())
            io.stdout:write("control\t", t[2].label, "\t", string.format("%.9g", ARDOUR.LuaAPI.get_plugin_insert_param(insert, j, false)), "\n")
        end
    end
    io.stdout:write("latency\t", tostring(insert:signal_latency()), "\n")
end

local export = session:simple_export()
assert(export:set_preset(presetId), "Ardour has no export preset " .. presetId)
export:set_folder(folder)
export:set_name(file)
local range = session:locations():session_range_location()
assert(range, "the session has no range")
export:set_range(range:start():samples(), range:_end():samples())
assert(export:check_outputs(), "the master bus has no outputs to export")
assert(export:run_export(), "Ardour's export reported failure")
io.stdout:write("exported\n")
io.stdout:flush()
close_session()
