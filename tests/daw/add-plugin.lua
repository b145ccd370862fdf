-- ardour7-lua add-plugin.lua DIR NAME BLOCK TYPE ID PRESET [LABEL=VALUE ...]
-- Puts the plug-in (TYPE "VST3" or "LV2", found by ID) first on the track
-- "phrase", loads PRESET (a preset label, "-" for none), then sets each named
-- parameter as the host's own controls do (VALUE in the units Ardour shows
-- for it), prints the latency the plug-in reports and saves the session.
local dir, name, block, kind, id, preset = arg[1], arg[2], tonumber(arg[3]), arg[4], arg[5], arg[6]
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_device_name("Silence")
backend:set_buffer_size(block)
local session = load_session(dir, name)
assert(session, "load_session failed")
local route = session:route_by_name("phrase")
assert(not route:isnil(), "no track 'phrase'")

local types = { VST3 = ARDOUR.PluginType.VST3, LV2 = ARDOUR.PluginType.LV2 }
assert(types[kind], "unknown plug-in type " .. kind)
local processor = ARDOUR.LuaAPI.new_plugin(session, id, types[kind], "")
assert(not processor:isnil(), "Ardour did not find the " .. kind .. " plug-in " .. id)
assert(route:add_processor_by_index(processor, 0, nil, true) == 0, "the track did not take the plug-in")
local insert = processor:to_insert()
local plugin = insert:plugin(0)

if preset ~= "-" then
    local record = plugin:preset_by_label(preset)
    assert(record and record.valid, "Ardour lists no preset '" .. preset .. "' for the plug-in")
    assert(plugin:load_preset(record), "Ardour could not load the preset '" .. preset .. "'")
end

-- Input controls by their names.
local controls = {}
for j = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_input(j) and plugin:parameter_is_control(j) then
        local _, t = plugin:get_parameter_descriptor(j, ARDOUR.ParameterDescriptor())
        controls[t[2].label] = j
    end
end
for i = 7, #arg do
    local label, value = arg[i]:match("^(.-)=(.*)$")
    assert(controls[label], "the plug-in shows no control '" .. tostring(label) .. "'")
    assert(ARDOUR.LuaAPI.set_plugin_insert_param(insert, controls[label], tonumber(value)),
           "could not set '" .. label .. "'")
end

ARDOUR.LuaAPI.usleep(200000)
io.stdout:write("latency ", tostring(insert:signal_latency()), "\n")
io.stdout:flush()
assert(session:save_state("", false, false, false, false, false) == 0, "save_state failed")
close_session()
io.stderr:write("daw: plug-in added\n")
