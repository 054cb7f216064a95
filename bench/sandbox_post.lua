-- wrk: every request is the tool's RemainCreditByApiKey POST to the sandbox.
wrk.method = "POST"
wrk.headers["Content-Type"] = "text/xml; charset=utf-8"
wrk.headers["SOAPAction"] = '"http://api.tolumbra.com/webservices/RemainCreditByApiKey"'
wrk.body = '<?xml version="1.0"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"'
  .. ' xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
  .. '<SOAP-ENV:Body><RemainCreditByApiKey xmlns="http://api.tolumbra.com/webservices/">'
  .. '<apikey>demo-key-0001</apikey><status>0</status><statusmessage/></RemainCreditByApiKey>'
  .. '</SOAP-ENV:Body></SOAP-ENV:Envelope>'

-- Counted per thread and summed at the end: any answer but 200 is a failure.
local threads = {}
function setup(thread)
  table.insert(threads, thread)
end
function init(args)
  wrong = 0
end
function response(status, headers, body)
  if status ~= 200 then wrong = wrong + 1 end
end
function done(summary, latency, requests)
  local total = 0
  for _, t in ipairs(threads) do total = total + t:get("wrong") end
  io.write(string.format("wrong answers: %d\n", total))
end
